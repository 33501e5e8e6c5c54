// Conversions between counted UTF-16 strings and the UTF-8 the rest of the toolkit uses.
#include <cstdint>

#include "notar2/com/Bstr.h"

namespace notar2::com {
namespace {

// Lies below 0x10000, so it takes one UTF-16 unit, or three bytes in UTF-8.
constexpr char32_t kReplacement = 0xFFFD;

// Calls emit() with each code point of `text`.  Each maximal ill-formed subsequence (overlong
// forms, encoded surrogates, values past U+10FFFF, cut-off sequences) gives one U+FFFD.
template <typename Emit>
void decodeUtf8(std::string_view text, Emit emit) {
    std::size_t i = 0;
    while (i < text.size()) {
        // The lead byte is consumed whatever it turns out to be, so each pass advances and the
        // loop ends on malformed input too.
        const auto lead = static_cast<unsigned char>(text[i++]);
        if (lead < 0x80) {
            emit(lead);
            continue;
        }
        int trailing = 0;
        char32_t point = 0;
        // The range the first trailing byte must fall in rules out the overlong and
        // out-of-range forms; later trailing bytes are always 80..BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII. They fall
        // to the last branch, as do stray trailing bytes 80..BF and F5..FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
            point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            point = lead & 0x0Fu;
            // E0 followed by less than A0 would be overlong, and ED followed by more than 9F would
            // encode a surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            point = lead & 0x07u;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            emit(kReplacement);
            continue;
        }
        bool complete = true;
        for (int k = 0; k < trailing; ++k) {
            const auto next = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
            // The byte that breaks a sequence is not consumed but read again as a lead: E2 82 41
            // gives U+FFFD and then "A".
            if (i >= text.size() || next < low || next > high) {
                complete = false;
                break;
            }
            // Each trailing byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            point = (point << 6) | (next & 0x3Fu);
            ++i;
            low = 0x80;
            high = 0xBF;
        }
        emit(complete ? point : kReplacement);
    }
}

// Does no checking of its own: `point` must be a valid code point and no surrogate, which the
// caller ensures by substituting kReplacement.
void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Decodes the text twice, first to count units and then to write them; both passes must count
// alike or the second overruns the buffer. Empty text gives an empty string, not null; null means
// too long or out of memory. The caller frees the result.
BSTR bstrFromUtf8(std::string_view text) noexcept {
    // Every UTF-8 byte gives at most one UTF-16 unit, so the count cannot overflow.
    std::size_t units = 0;
    decodeUtf8(text, [&units](char32_t point) { units += point >= 0x10000 ? 2 : 1; });
    // Tested before the cast below, which would otherwise cut a large count down and allocate too
    // small a buffer.
    if (units > UINT32_MAX / sizeof(OLECHAR)) {
        return nullptr;
    }
    // A null source gives a zeroed buffer with its terminator in place, so the second pass writes
    // characters only.
    BSTR string = SysAllocStringLen(nullptr, static_cast<unsigned int>(units));
    if (string == nullptr) {
        return nullptr;
    }
    OLECHAR* out = string;
    decodeUtf8(text, [&out](char32_t point) {
        // Splits the 20 bits left after the subtraction into two halves: U+1F600 leaves 0xF600 and
        // becomes D83D DE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            *out++ = static_cast<OLECHAR>(0xD800 + (point >> 10));
            *out++ = static_cast<OLECHAR>(0xDC00 + (point & 0x3FF));
        } else {
            *out++ = static_cast<OLECHAR>(point);
        }
    });
    return string;
}

// Goes by the stored length, so embedded NULs are kept; a null string gives an empty result.
std::string utf8FromBstr(BSTR text) {
    const unsigned int length = SysStringLen(text);
    std::string out;
    out.reserve(length);
    for (unsigned int i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        // The bound check keeps a high surrogate at the very end from pairing with the terminator.
        // The increment below consumes the low half.
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(text[i + 1])) {
            const char32_t high = unit - 0xD800u;
            const char32_t low = text[++i] - 0xDC00u;
            appendUtf8(out, 0x10000 + (high << 10) + low);
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // An unpaired surrogate has no UTF-8 form. The unit after it is not skipped: D83D 0041
            // gives U+FFFD and "A".
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace notar2::com
