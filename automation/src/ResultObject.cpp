/*
 * Keeps the outcome of a request as two strings and an error number, with the strings copied in
 * and out through Properties.h.
 */
#include "ResultObject.h"

#include <new>

#include "Properties.h"

namespace notar2::automation {

HRESULT Result::create(Result** out) noexcept {
    *out = new (std::nothrow) Result();
    // Null from the nothrow new becomes an error code, as no exception may leave here.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT Result::get_xml(BSTR* pVal) { return getString(xml_, pVal); }
HRESULT Result::put_xml(BSTR newVal) { return putString(xml_, newVal); }

HRESULT Result::get_status(BSTR* pVal) { return getString(status_, pVal); }
HRESULT Result::put_status(BSTR newVal) { return putString(status_, newVal); }

HRESULT Result::get_error(int16_t* pVal) { return getNumber(error_, pVal); }
HRESULT Result::put_error(int16_t newVal) {
    error_ = newVal;
    return S_OK;
}

}  // namespace notar2::automation
