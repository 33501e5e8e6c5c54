// Life cycle of VARIANTs: initialising, freeing and deep copying.
#include <cstring>

#include "VariantKinds.h"
#include "notar2/com/Variant.h"

namespace notar2::com {

bool isIntegerKind(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

bool isValueKind(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_BSTR:
        case VT_BOOL:
        case VT_ERROR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return true;
        default:
            return isIntegerKind(vt);
    }
}

bool isSupportedKind(VARTYPE vt) {
    if ((vt & VT_BYREF) == 0) {
        return isValueKind(vt);
    }
    // The complement is computed as an int, hence the cast back. VT_BYREF on its own strips to
    // VT_EMPTY and is refused below; VT_VARIANT is accepted here but not by value.
    const VARTYPE target = vt & static_cast<VARTYPE>(~VT_BYREF);
    // Nothing refers to "no value".
    return target == VT_VARIANT || (isValueKind(target) && target != VT_EMPTY && target != VT_NULL);
}

}  // namespace notar2::com

using notar2::com::isSupportedKind;

extern "C" {

void VariantInit(VARIANT* value) {
    if (value != nullptr) {
        std::memset(value, 0, sizeof *value);
        value->vt = VT_EMPTY;
    }
}

// Frees what the value owns and leaves it VT_EMPTY. By-reference kinds match neither branch below,
// so what they point at stays with its owner. An unsupported kind is refused and left untouched.
HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    if (!isSupportedKind(value->vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    } else if ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && value->punkVal != nullptr) {
        // IDispatch derives from IUnknown alone, so both members hold the same address.
        value->punkVal->Release();
    }
    // Dropping the old pointer makes a second clear harmless instead of a double free.
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (dest == nullptr || source == nullptr) {
        return E_INVALIDARG;
    }
    if (dest == source) {
        return S_OK;
    }
    if (!isSupportedKind(source->vt)) {
        return DISP_E_BADVARTYPE;
    }
    // The bitwise copy is enough for numbers and for by-reference kinds, whose copy points at the
    // same target. Strings need their own allocation and objects their own reference.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
        // By bytes, so that strings of an odd byte count survive whole.
        copy.bstrVal = reinterpret_cast<BSTR>(SysAllocStringByteLen(
            reinterpret_cast<const char*>(source->bstrVal), SysStringByteLen(source->bstrVal)));
        if (copy.bstrVal == nullptr) {
            return E_OUTOFMEMORY;
        }
    } else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) &&
               source->punkVal != nullptr) {
        // Taken before `dest` is cleared, since `dest` may hold the last other reference to this
        // same object.
        source->punkVal->AddRef();
    }
    // Cleared only once the copy is complete, so running out of memory leaves `dest` as it was. If
    // `dest` holds an unsupported kind, the copy is released again and `dest` stays unchanged.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

}  // extern "C"
