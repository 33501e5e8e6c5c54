// The get and put of string and number properties, as every object here keeps them: a put
// stores its own copy and releases the value it replaces, a get hands out a new copy.
#pragma once

#include "notar2/com/Bstr.h"
#include "notar2/com/Types.h"

namespace notar2::automation {

HRESULT getString(const com::Bstr& held, BSTR* out) noexcept;
HRESULT putString(com::Bstr& held, BSTR value) noexcept;

template <typename T>
HRESULT getNumber(T held, T* out) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = held;
    return S_OK;
}

}  // namespace notar2::automation
