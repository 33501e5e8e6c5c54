/*
 * Copies BSTR property values between an object and its caller, reporting a failed allocation as
 * an HRESULT.
 */
#include "Properties.h"

namespace notar2::automation {

HRESULT getString(const com::Bstr& held, BSTR* out) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = SysAllocStringLen(held.get(), held.length());
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT putString(com::Bstr& held, BSTR value) noexcept {
    // An empty string is held as none.
    if (SysStringLen(value) == 0) {
        held.reset();
        return S_OK;
    }
    // Copied before the held value is released, so a failed put changes nothing.
    BSTR copy = SysAllocStringLen(value, SysStringLen(value));
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    held.reset(copy);
    return S_OK;
}

}  // namespace notar2::automation
