/*
 * Makes text fit for XML output. appendXmlText decodes UTF-8 one code point at a time, replaces
 * what XML 1.0 forbids, escapes markup and encodes the rest again; uriText works on single bytes
 * instead and percent-encodes them.
 */
#include "reports/XmlText.h"

#include <cstdint>

namespace notar2::reports {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of `text` from `at`, which it moves past; kReplacement for a malformed
// or overlong sequence, of which one byte is taken.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Needs `at` to be inside the text; the caller's loop condition sees to that.
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The lead byte's high bits give the length and its low bits the first part of the value.
    // `minimum` is the smallest value that needs this length, for the overlong test below.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte, or a lead byte of 0xF8 or more.
        ++at;
        return kReplacement;
    }
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        // Each further byte adds six bits: E2 82 AC starts with 0x2, grows to 0x82 and ends as
        // 0x20AC.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Well-formed bits can still hold a bad value: overlong forms, surrogates and values past the
    // last code point. C0 80 gives 0, below 0x80, so C0 is replaced, and then 80 on its own as
    // well.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return value;
}

bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

void appendXmlText(std::string& out, std::string_view text, bool attribute) {
    std::size_t at = 0;
    // Ends for any input, as nextCodePoint moves on by at least one byte.
    while (at < text.size()) {
        char32_t c = nextCodePoint(text, at);
        if (!allowedInXml(c)) {
            c = kReplacement;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            // Escaped so that "]]>", which XML forbids in character data, cannot appear.
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\r':  // a parser would turn a bare one into a line feed
                out += "&#13;";
                break;
            case '\n':  // an attribute value's line breaks and tabs would become spaces
                out += attribute ? "&#10;" : "\n";
                break;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                break;
            default:
                appendUtf8(out, c);
        }
    }
}

std::string uriText(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // An escape already present is kept, not encoded twice: "%20" stays, while "%2G" becomes
        // "%252G".
        const bool escapeStart =
            c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
        const bool plain = c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' &&
                           c != '^' && c != '`' && c != '{' && c != '|' && c != '}' &&
                           (c != '%' || escapeStart);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // Non-ASCII text is escaped byte by byte, so the UTF-8 pair C3 A9 becomes "%C3%A9".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace notar2::reports
