// Converting a VARIANT from one kind to another, as scripting hosts expect their arguments
// and results coerced.
#include <limits>

#include "DecimalText.h"
#include "VariantKinds.h"
#include "notar2/com/Variant.h"

namespace notar2::com {
namespace {

// Inclusive limits, held in 64 bits so that both -2147483648 and 4294967295 fit and can be
// compared without mixing signs.
struct Range {
    int64_t min;
    int64_t max;
};

template <typename T>
constexpr Range rangeOf() {
    return {std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
}

Range integerRange(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
            return rangeOf<int8_t>();
        case VT_I2:
            return rangeOf<int16_t>();
        case VT_UI1:
            return rangeOf<uint8_t>();
        case VT_UI2:
            return rangeOf<uint16_t>();
        case VT_UI4:
        case VT_UINT:
            return rangeOf<uint32_t>();
        // Reached for VT_I4 and VT_INT, as the caller passes integer kinds only.
        default:
            return rangeOf<int32_t>();
    }
}

bool isUnsignedKind(VARTYPE vt) {
    return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT;
}

// Widens without losing the sign or the upper half of unsigned kinds. VARIANT_TRUE reads as -1,
// the value its 16 set bits have.
int64_t integerOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I1:
            // Whether plain char is signed depends on the platform; the cast makes the byte 0xFF
            // read as -1 everywhere.
            return static_cast<signed char>(v.cVal);
        case VT_I2:
            return v.iVal;
        case VT_I4:
            return v.lVal;
        case VT_INT:
            return v.intVal;
        case VT_UI1:
            return v.bVal;
        case VT_UI2:
            return v.uiVal;
        case VT_UI4:
            return v.ulVal;
        case VT_UINT:
            return v.uintVal;
        case VT_BOOL:
            return v.boolVal;
        default:
            return 0;
    }
}

// `value` is within the range of `vt`.
void setInteger(VARIANT& out, VARTYPE vt, int64_t value) {
    out.vt = vt;
    switch (vt) {
        case VT_I1:
            out.cVal = static_cast<char>(value);
            break;
        case VT_I2:
            out.iVal = static_cast<int16_t>(value);
            break;
        case VT_INT:
            out.intVal = static_cast<int>(value);
            break;
        case VT_UI1:
            out.bVal = static_cast<BYTE>(value);
            break;
        case VT_UI2:
            out.uiVal = static_cast<USHORT>(value);
            break;
        case VT_UI4:
            out.ulVal = static_cast<ULONG>(value);
            break;
        case VT_UINT:
            out.uintVal = static_cast<unsigned int>(value);
            break;
        default:
            out.lVal = static_cast<LONG>(value);
            break;
    }
}

// Brings the source to 64 bits first and then checks it once against the target's range, so
// narrowing never wraps: 300 to VT_UI1 is DISP_E_OVERFLOW, not 44. VT_EMPTY counts as 0, while
// VT_NULL, VT_ERROR and objects are a type mismatch.
HRESULT toInteger(const VARIANT& from, VARTYPE vt, VARIANT& out) {
    const Range range = integerRange(vt);
    int64_t value = 0;
    if (from.vt == VT_EMPTY) {
        value = 0;
    } else if (from.vt == VT_BOOL && isUnsignedKind(vt)) {
        // True is every bit set, whatever the width.
        value = from.boolVal != VARIANT_FALSE ? range.max : 0;
    } else if (from.vt == VT_BOOL || isIntegerKind(from.vt)) {
        // True goes to the signed kinds as -1, which fits each of them.
        value = integerOf(from);
    } else if (from.vt == VT_BSTR) {
        const DecimalText text = readDecimal(from.bstrVal, SysStringLen(from.bstrVal));
        if (!text.valid) {
            return DISP_E_TYPEMISMATCH;
        }
        // Such text has no 64-bit value to hold against the range, so it has to be caught before
        // the check below.
        if (text.overflow) {
            return DISP_E_OVERFLOW;
        }
        // Fractions are rounded with halves to even, so "2.5" gives 2 and "3.5" gives 4.
        value = text.rounded;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    // Also stops negative numbers bound for unsigned kinds, whose minimum is 0.
    if (value < range.min || value > range.max) {
        return DISP_E_OVERFLOW;
    }
    setInteger(out, vt, value);
    return S_OK;
}

// Only `text` is folded, so `word` must be given in lower case. With length 0 `text` is not read
// and may be null.
bool equalsIgnoringCase(const OLECHAR* text, unsigned int length, const char* word) {
    unsigned int i = 0;
    for (; i < length && word[i] != '\0'; ++i) {
        OLECHAR c = text[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<OLECHAR>(c - u'A' + u'a');
        }
        if (c != static_cast<OLECHAR>(word[i])) {
            return false;
        }
    }
    // Both must end together: "tru" stops with 'e' left in the word, and "trues" stops with a
    // character left in the text.
    return i == length && word[i] == '\0';
}

// Text may be one of two words or a number; VT_EMPTY is false. The words must match whole, so "
// true" with a blank is tried as a number and refused.
HRESULT toBool(const VARIANT& from, VARIANT& out) {
    bool value = false;
    if (from.vt == VT_EMPTY) {
        value = false;
    } else if (from.vt == VT_BOOL || isIntegerKind(from.vt)) {
        value = integerOf(from) != 0;
    } else if (from.vt == VT_BSTR) {
        const unsigned int length = SysStringLen(from.bstrVal);
        if (equalsIgnoringCase(from.bstrVal, length, "true")) {
            value = true;
        } else if (equalsIgnoringCase(from.bstrVal, length, "false")) {
            value = false;
        } else {
            const DecimalText text = readDecimal(from.bstrVal, length);
            if (!text.valid) {
                return DISP_E_TYPEMISMATCH;
            }
            // Asks whether every digit is 0 rather than using the rounded value: "0.4" rounds to 0
            // yet is true. A number too big for 64 bits is true as well, so overflow needs no test
            // here.
            value = !text.zero;
        }
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    out.vt = VT_BOOL;
    out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Each successful path leaves `out` owning its string, a new one unless the source string is null.
// VT_NULL, VT_ERROR and objects have no text form and are a type mismatch.
HRESULT toBstr(const VARIANT& from, VARIANT& out) {
    BSTR text = nullptr;
    if (from.vt == VT_EMPTY) {
        text = SysAllocString(u"");
    } else if (from.vt == VT_BSTR) {
        // A null string stays null. It must return here, because the test further down takes null
        // for a failed allocation.
        if (from.bstrVal == nullptr) {
            out.vt = VT_BSTR;
            out.bstrVal = nullptr;
            return S_OK;
        }
        // Copying by byte count keeps embedded zeros and an odd last byte, which a copy up to the
        // first zero would lose.
        text = reinterpret_cast<BSTR>(SysAllocStringByteLen(
            reinterpret_cast<const char*>(from.bstrVal), SysStringByteLen(from.bstrVal)));
    } else if (from.vt == VT_BOOL) {
        // The words of the default locale, which is all this runtime has.
        text = SysAllocString(from.boolVal != VARIANT_FALSE ? u"True" : u"False");
    } else if (isIntegerKind(from.vt)) {
        text = formatDecimal(integerOf(from));
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    if (text == nullptr) {
        return E_OUTOFMEMORY;
    }
    out.vt = VT_BSTR;
    out.bstrVal = text;
    return S_OK;
}

// Moves between the two object kinds, giving `out` a reference of its own. A null object converts
// without a query. IDispatch to IUnknown needs none either, since the one derives from the other;
// only IUnknown to IDispatch has to ask the object.
HRESULT toInterface(const VARIANT& from, VARTYPE vt, VARIANT& out) {
    if (from.vt != VT_DISPATCH && from.vt != VT_UNKNOWN) {
        return DISP_E_TYPEMISMATCH;
    }
    IUnknown* object = from.punkVal;
    if (object == nullptr || from.vt == vt || vt == VT_UNKNOWN) {
        if (object != nullptr) {
            object->AddRef();
        }
        out.vt = vt;
        out.punkVal = object;
        return S_OK;
    }
    void* dispatch = nullptr;
    const HRESULT hr = object->QueryInterface(IID_IDispatch, &dispatch);
    if (FAILED(hr)) {
        return hr;
    }
    // QueryInterface has already added the reference that `out` now owns, so there is no AddRef
    // here.
    out.vt = VT_DISPATCH;
    out.pdispVal = static_cast<IDispatch*>(dispatch);
    return S_OK;
}

// Makes `view` a non-owning by-value image of `source`, following VT_BYREF.
HRESULT dereference(const VARIANT& source, VARIANT& view) {
    if ((source.vt & VT_BYREF) == 0) {
        // Shares the source's string or object without taking a reference, so the view must not be
        // cleared and is good only while the source is unchanged.
        view = source;
        return S_OK;
    }
    if (source.byref == nullptr) {
        return E_POINTER;
    }
    const VARTYPE vt = source.vt & static_cast<VARTYPE>(~VT_BYREF);
    if (vt == VT_VARIANT) {
        // One level only: a reference to a reference to a VARIANT is not a value.
        if (source.pvarVal->vt == (VT_BYREF | VT_VARIANT)) {
            return DISP_E_BADVARTYPE;
        }
        // The inner VARIANT may itself refer to a plain value, as VT_BYREF | VT_I4 does. The test
        // above rules out a further VARIANT, so the recursion ends after this one call.
        return dereference(*source.pvarVal, view);
    }
    VariantInit(&view);
    view.vt = vt;
    switch (vt) {
        case VT_I1:
            view.cVal = *static_cast<const char*>(source.byref);
            break;
        case VT_I2:
            view.iVal = *source.piVal;
            break;
        case VT_I4:
            view.lVal = *source.plVal;
            break;
        case VT_INT:
            view.intVal = *static_cast<const int*>(source.byref);
            break;
        case VT_UI1:
            view.bVal = *static_cast<const BYTE*>(source.byref);
            break;
        case VT_UI2:
            view.uiVal = *static_cast<const USHORT*>(source.byref);
            break;
        case VT_UI4:
            view.ulVal = *static_cast<const ULONG*>(source.byref);
            break;
        case VT_UINT:
            view.uintVal = *static_cast<const unsigned int*>(source.byref);
            break;
        case VT_BOOL:
            view.boolVal = *source.pboolVal;
            break;
        case VT_ERROR:
            view.scode = *static_cast<const SCODE*>(source.byref);
            break;
        case VT_BSTR:
            // Copies the pointer, not the characters; the string still belongs to the variable
            // referred to.
            view.bstrVal = *source.pbstrVal;
            break;
        case VT_DISPATCH:
            view.pdispVal = *static_cast<IDispatch* const*>(source.byref);
            break;
        case VT_UNKNOWN:
            view.punkVal = *static_cast<IUnknown* const*>(source.byref);
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// Fills the empty `out` with `from` as kind `vt`; `out` owns what it receives.
HRESULT convert(const VARIANT& from, VARTYPE vt, VARIANT& out) {
    // By-value sources reach this point unchecked by dereference, so unsupported kinds, such as a
    // VT_VARIANT without VT_BYREF, are turned away here.
    if (!isValueKind(from.vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (isIntegerKind(vt)) {
        return toInteger(from, vt, out);
    }
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
            // Nothing but no value becomes no value; anything else would silently drop it.
            if (from.vt != vt) {
                // This covers VT_EMPTY to VT_NULL and the reverse: the two do not convert into
                // each other.
                return DISP_E_TYPEMISMATCH;
            }
            out.vt = vt;
            return S_OK;
        case VT_BOOL:
            return toBool(from, out);
        case VT_BSTR:
            return toBstr(from, out);
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return toInterface(from, vt, out);
        case VT_ERROR:
            // Error codes stand apart from numbers: they convert only to VT_ERROR, and no other
            // kind converts to them.
            if (from.vt != VT_ERROR) {
                return DISP_E_TYPEMISMATCH;
            }
            out.vt = VT_ERROR;
            out.scode = from.scode;
            return S_OK;
        // A target with VT_BYREF set ends here too, as results are always by value.
        default:
            return DISP_E_BADVARTYPE;
    }
}

}  // namespace
}  // namespace notar2::com

// Works in three steps: view the source by value, convert into a separate result, then replace
// `dest`. `dest` changes only when all of them succeed.
extern "C" HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, WORD /*flags*/,
                                     VARTYPE vt) {
    if (dest == nullptr || source == nullptr) {
        return E_INVALIDARG;
    }
    VARIANT view;
    HRESULT hr = notar2::com::dereference(*source, view);
    // The view owns nothing, so neither this return nor the later ones release it.
    if (FAILED(hr)) {
        return hr;
    }
    // Convert into a fresh value first: dest may be source, and must survive a failure.
    VARIANT result;
    // Must be empty before converting, so that clearing it after a failure finds nothing to free.
    VariantInit(&result);
    hr = notar2::com::convert(view, vt, result);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // When `dest` is the source, this frees the string or object the view shares, so it has to
    // come after the conversion. It fails if `dest` holds an unsupported kind; the result is then
    // freed and `dest` kept.
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}
