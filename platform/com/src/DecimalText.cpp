/*
 * Parses decimal text into a 64-bit integer, rounding halves to even, and formats such integers
 * back into counted strings. The reader moves one index through blanks, sign, digits, fraction and
 * blanks again, and accepts the text if that index ends at its length. Malformed text leaves the
 * result as constructed, while a well-formed number out of range is valid with overflow set.
 */
#include "DecimalText.h"

#include <charconv>

#include "notar2/com/Bstr.h"

namespace notar2::com {
namespace {

constexpr uint64_t kMagnitudeLimit = uint64_t{1} << 63;  // |INT64_MIN|

bool isBlank(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool isDigit(OLECHAR c) { return c >= u'0' && c <= u'9'; }

}  // namespace

DecimalText readDecimal(const OLECHAR* text, unsigned int length) {
    DecimalText result;
    unsigned int i = 0;
    // Reads as 0 past the end, so the sign and point tests need no bound check.
    const auto at = [&](unsigned int k) -> OLECHAR { return k < length ? text[k] : OLECHAR{0}; };

    while (i < length && isBlank(at(i))) {
        ++i;
    }
    const bool negative = at(i) == u'-';
    if (at(i) == u'-' || at(i) == u'+') {
        ++i;
    }

    uint64_t magnitude = 0;
    bool saturated = false;
    bool anyDigit = false;
    bool allZero = true;
    for (; i < length && isDigit(at(i)); ++i) {
        const auto digit = static_cast<uint64_t>(at(i) - u'0');
        anyDigit = true;
        allZero = allZero && digit == 0;
        // Tests before multiplying, so the product never passes 2^63: after 922337203685477580 a
        // digit 8 still fits and a 9 saturates. Scanning goes on so that later malformed text is
        // still refused.
        if (magnitude > (kMagnitudeLimit - digit) / 10) {
            saturated = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }

    // Only the first fraction digit and whether any later one is nonzero decide rounding.
    int firstFraction = 0;
    bool restNonzero = false;
    if (at(i) == u'.') {
        ++i;
        for (bool first = true; i < length && isDigit(at(i)); ++i, first = false) {
            const int digit = at(i) - u'0';
            anyDigit = true;
            allZero = allZero && digit == 0;
            if (first) {
                firstFraction = digit;
            } else {
                restNonzero = restNonzero || digit != 0;
            }
        }
    }

    while (i < length && isBlank(at(i))) {
        ++i;
    }
    // "5." and ".5" pass, but a lone "." has no digit.
    if (!anyDigit || i != length) {
        return result;
    }
    result.valid = true;
    // Taken from the digits, not the rounded value: "0.4" rounds to 0 yet is not zero.
    result.zero = allZero;

    // 2.5 gives 2, 3.5 gives 4 and 2.51 gives 3.
    const bool roundUp =
        firstFraction > 5 || (firstFraction == 5 && (restNonzero || (magnitude & 1u) != 0));
    if (roundUp && !saturated) {
        if (magnitude == kMagnitudeLimit) {
            saturated = true;
        } else {
            ++magnitude;
        }
    }
    // A magnitude of 2^63 fits only with a minus sign.
    if (saturated || (!negative && magnitude == kMagnitudeLimit)) {
        result.overflow = true;
        return result;
    }
    // Negating while unsigned avoids signed overflow at 2^63, which becomes INT64_MIN.
    result.rounded =
        negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return result;
}

BSTR formatDecimal(int64_t value) {
    // The longest value, INT64_MIN, takes 20 characters, so the conversion cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    OLECHAR wide[24];
    unsigned int length = 0;
    for (const char* c = digits; c != end; ++c) {
        wide[length++] = static_cast<OLECHAR>(*c);
    }
    return SysAllocStringLen(wide, length);
}

}  // namespace notar2::com
