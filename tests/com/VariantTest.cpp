/*
 * Pins down the VARIANT functions: conversion, copying, clearing and the errors they return. A
 * table drives the conversions: each row is built into a Variant, converted into a second one and
 * compared by kind and content. The other tests cover what a table cannot show, namely references
 * to outside storage, conversion in place, string ownership and reference counts. A rule that runs
 * through them is that a failed call leaves its destination as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CountingObject.h"
#include "notar2/com/Variant.h"

namespace notar2::com {
namespace {

using test::CountingObject;

// A value for the conversion table: a kind with a number or, for VT_BSTR, UTF-8 text.
struct Value {
    VARTYPE vt;
    // Wide enough for the full range of both LONG and ULONG, so one field serves signed and
    // unsigned kinds.
    int64_t number;
    // Set just for VT_BSTR; the other helpers leave it null, so it must not be read for them.
    const char* text;
};

constexpr Value num(VARTYPE vt, int64_t n) { return {vt, n, nullptr}; }
constexpr Value str(const char* text) { return {VT_BSTR, 0, text}; }
// VARIANT_TRUE is -1, not 1: all sixteen bits are set. The expected results for bools in the table
// follow from that.
constexpr Value flag(bool b) { return {VT_BOOL, b ? VARIANT_TRUE : VARIANT_FALSE, nullptr}; }
constexpr Value kEmpty = {VT_EMPTY, 0, nullptr};
constexpr Value kNull = {VT_NULL, 0, nullptr};
constexpr Value kNone = kEmpty;  // the expected value of a failed conversion, unused

// Builds the Variant for a table row. Text goes through a Bstr that the Variant then owns; numbers
// are written straight into the union member that fits the kind.
Variant make(const Value& value) {
    Variant v;
    if (value.vt == VT_BSTR) {
        return Variant(Bstr::fromUtf8(value.text));
    }
    // Set by hand, so a row can also carry a kind that the library does not know, such as 0x77.
    v->vt = value.vt;
    switch (value.vt) {
        case VT_I1:
            v->cVal = static_cast<char>(value.number);
            break;
        case VT_I2:
        // boolVal and iVal are both 16 bits wide and share the same place in the union, so one
        // store serves both kinds.
        case VT_BOOL:
            v->iVal = static_cast<int16_t>(value.number);
            break;
        case VT_UI1:
            v->bVal = static_cast<BYTE>(value.number);
            break;
        case VT_UI2:
            v->uiVal = static_cast<USHORT>(value.number);
            break;
        case VT_UI4:
        case VT_UINT:
            v->ulVal = static_cast<ULONG>(value.number);
            break;
        // Takes VT_I4, VT_INT and VT_ERROR, and also VT_EMPTY, VT_NULL and the unknown kind, for
        // which the stored number has no meaning.
        default:
            v->lVal = static_cast<LONG>(value.number);
            break;
    }
    return v;
}

// Widens the member that matches the kind, so one comparison of int64_t values can check every
// integer and bool row. It must not be called for VT_BSTR, where the default branch would read
// part of a pointer.
int64_t numberOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I1:
            // Whether plain char is signed depends on the platform. Without the cast, -128 would
            // read as 128 where it is unsigned.
            return static_cast<signed char>(v.cVal);
        case VT_I2:
            return v.iVal;
        case VT_BOOL:
            return v.boolVal;
        case VT_UI1:
            return v.bVal;
        case VT_UI2:
            return v.uiVal;
        case VT_UI4:
        case VT_UINT:
            // Read as unsigned, so 4294967295 stays positive; through lVal the same bits would
            // give -1.
            return v.ulVal;
        default:
            return v.lVal;
    }
}

std::string describe(const Value& value) {
    return std::to_string(value.vt) + ":" +
           (value.vt == VT_BSTR ? "\"" + std::string(value.text) + "\""
                                : std::to_string(value.number));
}

TEST(ComVariantTest, ChangesTypes) {
    // Rows give a source, a target kind, the result code and the value expected on success. Bools
    // convert by their bits: True becomes 255 as VT_UI1, while the VT_I4 value -1 overflows there.
    // Text with a fraction rounds to the nearest integer, with halves going to the even one: "2.5"
    // gives 2, "3.5" gives 4 and "-2.51" gives -3. For a bool no rounding comes first, so "0.25"
    // is true.
    const struct {
        Value from;
        VARTYPE to;
        HRESULT hr;
        Value expected;
    } kCases[] = {
        // Integers and bools among themselves.
        {num(VT_I4, 42), VT_I2, S_OK, num(VT_I2, 42)},
        {num(VT_I4, 40000), VT_I2, DISP_E_OVERFLOW, kNone},
        {num(VT_I4, 255), VT_UI1, S_OK, num(VT_UI1, 255)},
        {num(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW, kNone},
        {num(VT_I4, -1), VT_UI1, DISP_E_OVERFLOW, kNone},
        {num(VT_I2, -32768), VT_I4, S_OK, num(VT_I4, -32768)},
        {num(VT_I1, -128), VT_INT, S_OK, num(VT_INT, -128)},
        {num(VT_UI1, 200), VT_I1, DISP_E_OVERFLOW, kNone},
        {num(VT_UI2, 65535), VT_I2, DISP_E_OVERFLOW, kNone},
        {num(VT_UI4, 4294967295), VT_UINT, S_OK, num(VT_UINT, 4294967295)},
        {num(VT_UI4, 4294967295), VT_I4, DISP_E_OVERFLOW, kNone},
        {num(VT_INT, -5), VT_UI4, DISP_E_OVERFLOW, kNone},
        {num(VT_I4, 7), VT_BOOL, S_OK, flag(true)},
        {num(VT_UI1, 0), VT_BOOL, S_OK, flag(false)},
        {flag(true), VT_I4, S_OK, num(VT_I4, -1)},
        {flag(true), VT_I1, S_OK, num(VT_I1, -1)},
        {flag(true), VT_UI1, S_OK, num(VT_UI1, 255)},
        {flag(true), VT_UI4, S_OK, num(VT_UI4, 4294967295)},
        {flag(false), VT_UI2, S_OK, num(VT_UI2, 0)},
        // Numbers and bools to text.
        {num(VT_I4, -123), VT_BSTR, S_OK, str("-123")},
        {num(VT_UI4, 4294967295), VT_BSTR, S_OK, str("4294967295")},
        {num(VT_I1, 0), VT_BSTR, S_OK, str("0")},
        {flag(true), VT_BSTR, S_OK, str("True")},
        {flag(false), VT_BSTR, S_OK, str("False")},
        // Text to numbers.
        {str(" 42\t"), VT_I4, S_OK, num(VT_I4, 42)},
        {str("-17"), VT_I2, S_OK, num(VT_I2, -17)},
        {str("+8"), VT_UI1, S_OK, num(VT_UI1, 8)},
        {str("2.5"), VT_I4, S_OK, num(VT_I4, 2)},
        {str("3.5"), VT_I4, S_OK, num(VT_I4, 4)},
        {str("-2.51"), VT_I4, S_OK, num(VT_I4, -3)},
        {str("2147483647"), VT_I4, S_OK, num(VT_I4, 2147483647)},
        {str("2147483648"), VT_I4, DISP_E_OVERFLOW, kNone},
        {str("99999999999999999999999"), VT_UINT, DISP_E_OVERFLOW, kNone},
        {str("-1"), VT_UI4, DISP_E_OVERFLOW, kNone},
        {str(""), VT_I4, DISP_E_TYPEMISMATCH, kNone},
        {str(" "), VT_I4, DISP_E_TYPEMISMATCH, kNone},
        {str("abc"), VT_I4, DISP_E_TYPEMISMATCH, kNone},
        {str("12abc"), VT_I4, DISP_E_TYPEMISMATCH, kNone},
        {str("4 2"), VT_I4, DISP_E_TYPEMISMATCH, kNone},
        {str("-"), VT_I2, DISP_E_TYPEMISMATCH, kNone},
        // Text to bool.
        {str("TRUE"), VT_BOOL, S_OK, flag(true)},
        {str("false"), VT_BOOL, S_OK, flag(false)},
        {str(" 0 "), VT_BOOL, S_OK, flag(false)},
        {str("-3"), VT_BOOL, S_OK, flag(true)},
        {str("0.25"), VT_BOOL, S_OK, flag(true)},
        {str("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, kNone},
        // No value.
        {kEmpty, VT_I4, S_OK, num(VT_I4, 0)},
        {kEmpty, VT_UI1, S_OK, num(VT_UI1, 0)},
        {kEmpty, VT_BOOL, S_OK, flag(false)},
        {kEmpty, VT_BSTR, S_OK, str("")},
        {kNull, VT_NULL, S_OK, kNull},
        {kNull, VT_I4, DISP_E_TYPEMISMATCH, kNone},
        {kNull, VT_BSTR, DISP_E_TYPEMISMATCH, kNone},
        // Kinds that do not convert, or are not known.
        {num(VT_ERROR, 5), VT_I4, DISP_E_TYPEMISMATCH, kNone},
        {str("1"), VT_DISPATCH, DISP_E_TYPEMISMATCH, kNone},
        {num(VT_I4, 1), VT_VARIANT, DISP_E_BADVARTYPE, kNone},
        {num(VT_I4, 1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, kNone},
        {num(0x77, 1), VT_I4, DISP_E_BADVARTYPE, kNone},
    };
    for (const auto& c : kCases) {
        // Names the row in failure messages, since all rows share the same assertions.
        SCOPED_TRACE(describe(c.from) + " to " + std::to_string(c.to));
        const Variant from = make(c.from);
        Variant to;
        // Gives the destination a kind of its own, so that a failed conversion which clears or
        // overwrites it can be noticed.
        to->vt = VT_I2;
        ASSERT_EQ(VariantChangeType(to.get(), from.get(), 0, c.to), c.hr);
        if (FAILED(c.hr)) {
            EXPECT_EQ(to.type(), VT_I2) << "a failed conversion must keep dest";
            continue;
        }
        ASSERT_EQ(to.type(), c.expected.vt);
        if (c.expected.vt == VT_BSTR) {
            // A null BSTR would also count as an empty string, but converting VT_EMPTY has to
            // allocate a real one.
            ASSERT_NE(to->bstrVal, nullptr);
            EXPECT_EQ(utf8FromBstr(to->bstrVal), c.expected.text);
        } else {
            EXPECT_EQ(numberOf(*to.get()), c.expected.number);
        }
    }
}

// A VT_BYREF variant holds a pointer and owns nothing behind it, so number, text, slot and inner
// have to outlive the calls that read through them.
TEST(ComVariantTest, ChangeTypeFollowsReferences) {
    // 250 fits an unsigned byte but not a signed one, which makes VT_UI1 a telling target below.
    LONG number = 250;
    Bstr text = Bstr::fromUtf8("17");
    Variant inner(Bstr::fromUtf8("-4"));

    Variant byNumber;
    byNumber->vt = VT_BYREF | VT_I4;
    byNumber->plVal = &number;
    Variant byText;
    byText->vt = VT_BYREF | VT_BSTR;
    // pbstrVal needs the address of a BSTR variable, hence this local copy of the pointer. The
    // characters still belong to text.
    BSTR slot = text.get();
    byText->pbstrVal = &slot;
    Variant byVariant;
    byVariant->vt = VT_BYREF | VT_VARIANT;
    // Two steps are needed here: follow the reference to inner, then parse the string "-4" found
    // there.
    byVariant->pvarVal = inner.get();

    // Used for all three conversions, so each call also has to replace the result of the one
    // before.
    Variant out;
    ASSERT_EQ(VariantChangeType(out.get(), byNumber.get(), 0, VT_UI1), S_OK);
    EXPECT_EQ(out->bVal, 250);
    ASSERT_EQ(VariantChangeType(out.get(), byText.get(), 0, VT_I4), S_OK);
    EXPECT_EQ(out->lVal, 17);
    ASSERT_EQ(VariantChangeType(out.get(), byVariant.get(), 0, VT_I2), S_OK);
    EXPECT_EQ(out->iVal, -4);

    // In place, the reference is replaced by a value; what it pointed to stays.
    ASSERT_EQ(VariantChangeType(byText.get(), byText.get(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(byText.type(), VT_BSTR);
    // A different pointer shows that byText now owns a copy. With a shared one, both it and text
    // would free the same string.
    EXPECT_NE(byText->bstrVal, text.get());
    EXPECT_EQ(utf8FromBstr(byText->bstrVal), "17");
    EXPECT_EQ(text.toUtf8(), "17");
}

// Source and destination are the same variant here, so the old string has to be read before it is
// released. The value goes from " 123 " to 123 and back to "123", which drops the blanks.
TEST(ComVariantTest, ChangesTypeInPlace) {
    Variant v(Bstr::fromUtf8(" 123 "));
    ASSERT_EQ(v.changeType(VT_I4), S_OK);
    EXPECT_EQ(v.type(), VT_I4);
    EXPECT_EQ(v->lVal, 123);
    ASSERT_EQ(v.changeType(VT_BSTR), S_OK);
    EXPECT_EQ(utf8FromBstr(v->bstrVal), "123");
    // Converting to the kind already held must succeed too and keep the text.
    ASSERT_EQ(v.changeType(VT_BSTR), S_OK);
    EXPECT_EQ(utf8FromBstr(v->bstrVal), "123");

    Variant word(Bstr::fromUtf8("word"));
    // The pointer is compared later, not just the text: after a failure the very same string must
    // still be there, not a copy of it.
    const BSTR before = word->bstrVal;
    EXPECT_EQ(word.changeType(VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(word.type(), VT_BSTR);
    EXPECT_EQ(word->bstrVal, before);
}

TEST(ComVariantTest, CopiesStringsDeeply) {
    Variant source(Bstr::fromUtf8("original"));
    // Holds a number at first, so the copy has to replace an existing value and not just fill an
    // empty variant.
    Variant copy(int32_t{5});
    ASSERT_EQ(VariantCopy(copy.get(), source.get()), S_OK);
    ASSERT_EQ(copy.type(), VT_BSTR);
    EXPECT_NE(copy->bstrVal, source->bstrVal);
    EXPECT_EQ(utf8FromBstr(copy->bstrVal), "original");

    ASSERT_EQ(VariantClear(copy.get()), S_OK);
    EXPECT_EQ(copy.type(), VT_EMPTY);
    // Clearing the copy frees its own string; if the two shared one, source would now point to
    // freed memory.
    EXPECT_EQ(utf8FromBstr(source->bstrVal), "original");
    // Copying onto itself must not clear the destination first, since that would free the string
    // about to be copied.
    EXPECT_EQ(VariantCopy(source.get(), source.get()), S_OK);
    EXPECT_EQ(utf8FromBstr(source->bstrVal), "original");
}

TEST(ComVariantTest, CopyAndClearCountReferences) {
    bool destroyed = false;
    // Starts with one reference, which the test holds until its Release() at the end, so the
    // counts below are one more than the variants that hold the object.
    auto* object = new CountingObject(&destroyed);
    {
        Variant held(static_cast<IDispatch*>(object));
        EXPECT_EQ(object->references(), 2u);

        Variant copy;
        ASSERT_EQ(VariantCopy(copy.get(), held.get()), S_OK);
        EXPECT_EQ(copy->pdispVal, object);
        EXPECT_EQ(object->references(), 3u);

        Variant unknown;
        ASSERT_EQ(VariantChangeType(unknown.get(), held.get(), 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(object->references(), 4u);
        // In place the count stays at 4: the reference gained for the new interface is matched by
        // the release of the old one.
        ASSERT_EQ(VariantChangeType(unknown.get(), unknown.get(), 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(unknown->pdispVal, object);
        EXPECT_EQ(object->references(), 4u);

        ASSERT_EQ(VariantClear(copy.get()), S_OK);
        EXPECT_EQ(object->references(), 3u);
    }
    // The scope has ended and released held and unknown; copy was cleared before, so just the
    // test's own reference is left.
    EXPECT_EQ(object->references(), 1u);
    object->Release();
    EXPECT_TRUE(destroyed);

    bool plainDestroyed = false;
    auto* plain = new CountingObject(&plainDestroyed, /*offersDispatch=*/false);
    {
        Variant unknown;
        unknown->vt = VT_UNKNOWN;
        // A plain store into the union adds no reference, unlike the constructor used above. The
        // variant owns the first one, so the test must not call Release() itself.
        unknown->punkVal = plain;  // takes the first reference
        Variant out;
        EXPECT_EQ(VariantChangeType(out.get(), unknown.get(), 0, VT_DISPATCH), E_NOINTERFACE);
        EXPECT_EQ(out.type(), VT_EMPTY);
        // The refused conversion must not leave an extra reference behind, or the object would
        // outlive the scope and the last check would fail.
        EXPECT_EQ(plain->references(), 1u);
    }
    EXPECT_TRUE(plainDestroyed);
}

TEST(ComVariantTest, RefusesUnknownKinds) {
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = 0x77;
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
    // A refused clear keeps the kind; resetting it to VT_EMPTY would hide that the content was
    // never released.
    EXPECT_EQ(odd.vt, 0x77);
    Variant copy;
    EXPECT_EQ(VariantCopy(copy.get(), &odd), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, copy.get()), E_INVALIDARG);
}

}  // namespace
}  // namespace notar2::com
