/*
 * Turns the arguments of a late-bound call into an array of converted values in the order the
 * member declares. The counts and the naming of the arguments are checked first, then a table of
 * positions in rgvarg is filled, and last each argument goes through convert into its slot. The
 * values stay owned here until the next collect or the destructor, both of which go through clear.
 */
#include "TypeInfoArguments.h"

#include <new>

namespace notar2::com::typeinfo {
namespace {

HRESULT blame(unsigned int* argErr, unsigned int index, HRESULT hr) {
    if (argErr != nullptr) {
        *argErr = index;
    }
    return hr;
}

// A VT_VARIANT parameter takes the argument as it is; others go through VariantChangeType. With an
// IID, the resulting object is also asked for that interface, while a null object passes unasked.
HRESULT convert(const VARIANT& source, const ParamDescription& param, VARIANT& out) {
    if (param.type == VT_VARIANT) {
        return VariantCopy(&out, &source);
    }
    HRESULT hr = VariantChangeType(&out, &source, 0, param.type);
    if (FAILED(hr) || param.iid == nullptr || out.pdispVal == nullptr) {
        return hr;
    }
    // Dual interfaces begin with IDispatch's table, so the interface pointer travels as one.
    void* typed = nullptr;
    hr = out.pdispVal->QueryInterface(*param.iid, &typed);
    // QueryInterface has added its own reference by now, so the one from the conversion is given
    // back and the typed pointer takes its place.
    out.pdispVal->Release();
    out.pdispVal = static_cast<IDispatch*>(typed);
    if (FAILED(hr)) {
        // The failed query left no object, so the slot is marked empty and a later VariantClear
        // has nothing to release.
        out.vt = VT_EMPTY;
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

}  // namespace

HRESULT TypeInfoArguments::collect(const MemberDescription& member, const DISPPARAMS& params,
                                   unsigned int* argErr) noexcept {
    clear();
    const auto wanted = static_cast<unsigned int>(inParamCount(member));
    if (params.cArgs != wanted) {
        return DISP_E_BADPARAMCOUNT;
    }
    if (params.cNamedArgs > params.cArgs || (params.cArgs > 0 && params.rgvarg == nullptr) ||
        (params.cNamedArgs > 0 && params.rgdispidNamedArgs == nullptr)) {
        return E_INVALIDARG;
    }
    const bool put = member.kind == MemberKind::PropertyPut;
    // The value of a put must be the single named argument, under DISPID_PROPERTYPUT. That ID is
    // no parameter index, which is why puts skip the loop over named arguments below.
    if (put && (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)) {
        return DISP_E_PARAMNOTFOUND;
    }
    if (wanted == 0) {
        return S_OK;
    }

    // Where each parameter's argument sits in rgvarg, which holds the last argument first.
    std::unique_ptr<unsigned int[]> source(new (std::nothrow) unsigned int[wanted]);
    values_.reset(new (std::nothrow) VARIANT[wanted]);
    if (!source || !values_) {
        values_.reset();
        return E_OUTOFMEMORY;
    }
    const unsigned int positional = params.cArgs - params.cNamedArgs;
    for (unsigned int k = 0; k < wanted; ++k) {
        VariantInit(&values_[k]);
        // cArgs is no valid index into rgvarg and so marks a slot still waiting for a named
        // argument. With three arguments, one of them named, source starts as 2, 1, 3.
        source[k] = k < positional ? params.cArgs - 1 - k : params.cArgs;
    }
    // Set only once every element has been through VariantInit, because clear calls VariantClear
    // on count_ elements, also after a conversion that failed halfway.
    count_ = wanted;
    if (!put) {
        for (unsigned int i = 0; i < params.cNamedArgs; ++i) {
            const DISPID index = params.rgdispidNamedArgs[i];
            // A named index must lie past the positional ones, within the parameters, and be
            // unused. As cArgs equals wanted, distinct names fill exactly the open slots, and no
            // marker is left for the conversion loop.
            const bool available = index >= static_cast<DISPID>(positional) &&
                                   index < static_cast<DISPID>(wanted) &&
                                   source[static_cast<unsigned int>(index)] == params.cArgs;
            if (!available) {
                return blame(argErr, i, DISP_E_PARAMNOTFOUND);
            }
            source[static_cast<unsigned int>(index)] = i;
        }
    } else {
        source[0] = 0;
    }

    for (unsigned int k = 0; k < wanted; ++k) {
        const HRESULT hr = convert(params.rgvarg[source[k]], member.params[k], values_[k]);
        if (FAILED(hr)) {
            // The caller gets the position in rgvarg, not the parameter's index: with three
            // positional arguments, a bad first parameter is reported as 2.
            return blame(argErr, source[k], hr);
        }
    }
    return S_OK;
}

void TypeInfoArguments::clear() noexcept {
    for (unsigned int k = 0; k < count_; ++k) {
        VariantClear(&values_[k]);
    }
    values_.reset();
    count_ = 0;
}

}  // namespace notar2::com::typeinfo
