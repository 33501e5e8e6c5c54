// Self-describing values passed through IDispatch: a kind tag and the value it selects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "notar2/com/Bstr.h"
#include "notar2/com/Types.h"
#include "notar2/com/Unknown.h"

using VARTYPE = uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

// Flags of VariantChangeType.
inline constexpr WORD VARIANT_NOVALUEPROP = 0x01;
inline constexpr WORD VARIANT_ALPHABOOL = 0x02;

// A record reference; only here so the union has the platform's size.
struct BRECORD {
    void* pvRecord;
    void* pRecInfo;
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        char cVal;
        int16_t iVal;
        USHORT uiVal;
        ULONG ulVal;
        int intVal;
        unsigned int uintVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        void* byref;
        VARIANT* pvarVal;
        LONG* plVal;
        int16_t* piVal;
        BSTR* pbstrVal;
        VARIANT_BOOL* pboolVal;
        BRECORD brecVal;
    };
};

static_assert(offsetof(VARIANT, lVal) == 8, "the value follows the kind and three reserved words");
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*), "the platform's VARIANT size");

extern "C" {

void VariantInit(VARIANT* value);
// Frees what `value` owns (a string, an interface reference; never what a VT_BYREF value points
// to) and leaves it VT_EMPTY.  DISP_E_BADVARTYPE, untouched, for kinds this runtime lacks.
HRESULT VariantClear(VARIANT* value);
// Makes `dest` a deep copy of `source`: strings are duplicated, interfaces referenced again,
// VT_BYREF pointers copied as they are.  `dest` is cleared first; on failure it is kept.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// Converts `source` (dereferenced when VT_BYREF) to kind `vt` into `dest`, which may be
// `source` itself.  On failure `dest` is kept.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, WORD flags, VARTYPE vt);

}  // extern "C"

namespace notar2::com {

// Owns one VARIANT and clears it when it goes.
class Variant {
  public:
    Variant() noexcept { VariantInit(&v_); }
    explicit Variant(int32_t value) noexcept : Variant() {
        v_.vt = VT_I4;
        v_.lVal = value;
    }
    explicit Variant(bool value) noexcept : Variant() {
        v_.vt = VT_BOOL;
        v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // Takes over the string.
    explicit Variant(Bstr value) noexcept : Variant() {
        v_.vt = VT_BSTR;
        v_.bstrVal = value.detach();
    }
    // Takes a reference of its own.
    explicit Variant(IDispatch* value) noexcept : Variant() {
        v_.vt = VT_DISPATCH;
        v_.pdispVal = value;
        if (value != nullptr) {
            value->AddRef();
        }
    }
    ~Variant() { VariantClear(&v_); }

    Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            VariantClear(&v_);
            v_ = other.v_;
            VariantInit(&other.v_);
        }
        return *this;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT* get() noexcept { return &v_; }
    const VARIANT* get() const noexcept { return &v_; }
    VARIANT* operator->() noexcept { return &v_; }
    const VARIANT* operator->() const noexcept { return &v_; }
    VARTYPE type() const noexcept { return v_.vt; }

    // For out-parameters: clears the value and hands out the slot.
    VARIANT* put() noexcept {
        VariantClear(&v_);
        return &v_;
    }
    // Gives the value to the caller, who must clear it.
    VARIANT detach() noexcept {
        VARIANT value = v_;
        VariantInit(&v_);
        return value;
    }

    HRESULT copyFrom(const VARIANT& source) noexcept { return VariantCopy(&v_, &source); }
    HRESULT changeType(VARTYPE vt, WORD flags = 0) noexcept {
        return VariantChangeType(&v_, &v_, flags, vt);
    }

  private:
    VARIANT v_;
};

}  // namespace notar2::com
