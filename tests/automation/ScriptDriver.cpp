/*
 * Turns a member name and VARIANT arguments into late-bound IDispatch calls. put, get and call
 * each build a DISPPARAMS and pass it to invoke, which looks up the DISPID afresh and returns the
 * first failing HRESULT. The free functions build argument values and read results back as UTF-8.
 */
#include "ScriptDriver.h"

#include "notar2/com/Bstr.h"

namespace notar2::test {

ScriptDriver::ScriptDriver(const com::Variant& value) {
    // Any other type leaves object_ null, so later calls return E_POINTER instead of crashing.
    if (value.type() == VT_DISPATCH) {
        object_ = com::ComPtr<IDispatch>(value->pdispVal);
    }
}

HRESULT ScriptDriver::invoke(const std::u16string& name, WORD flags, DISPPARAMS& params,
                             com::Variant* result) {
    if (!object_) {
        return E_POINTER;
    }
    OLECHAR* names[] = {const_cast<OLECHAR*>(name.c_str())};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = object_->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
        return hr;
    }
    return object_->Invoke(id, GUID_NULL, 0, flags, &params,
                           result != nullptr ? result->put() : nullptr, nullptr, nullptr);
}

HRESULT ScriptDriver::put(const std::u16string& name, const com::Variant& value) {
    VARIANT argument = *value.get();  // borrowed: Invoke only reads it
    // A property put must pass its new value as a named argument with this DISPID.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    return invoke(name, DISPATCH_PROPERTYPUT, params, nullptr);
}

HRESULT ScriptDriver::get(const std::u16string& name, com::Variant& value) {
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    return invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, params, &value);
}

HRESULT ScriptDriver::call(const std::u16string& name,
                           const std::vector<const com::Variant*>& arguments,
                           com::Variant& result) {
    // rgvarg holds the last argument first.
    std::vector<VARIANT> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        // Shallow copies that are never cleared here, so the caller's Variants keep ownership and
        // must outlive the call.
        reversed.push_back(*(*it)->get());
    }
    DISPPARAMS params{reversed.data(), nullptr, static_cast<unsigned int>(reversed.size()), 0};
    return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, &result);
}

com::Variant text(const std::string& utf8) { return com::Variant(com::Bstr::fromUtf8(utf8)); }

com::Variant number(int32_t value) { return com::Variant(value); }

std::string textOf(const com::Variant& value) {
    if (value.type() != VT_BSTR) {
        com::Variant copy;
        // Converts into a separate Variant, leaving value unchanged; a VT_I4 of 1 reads as "1".
        if (FAILED(VariantChangeType(copy.get(), value.get(), 0, VT_BSTR))) {
            return "<not text>";
        }
        return com::utf8FromBstr(copy->bstrVal);
    }
    return com::utf8FromBstr(value->bstrVal);
}

}  // namespace notar2::test
