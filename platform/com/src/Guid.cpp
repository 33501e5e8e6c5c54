/*
 * Compares GUIDs and converts them to and from 38-character braced text. Parsing accepts hex
 * digits in either case but formatting writes upper case, so text that is parsed and formatted
 * again comes out in one uniform spelling. Registry paths built from formatted GUIDs rely on that
 * fixed form.
 */
#include "notar2/com/Guid.h"

#include <cstring>
#include <tuple>

bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// Orders by the three numeric fields first and falls back to the Data4 bytes when those tie. Two
// GUIDs are equivalent under this order exactly when operator== holds.
bool operator<(const GUID& a, const GUID& b) {
    if (std::tie(a.Data1, a.Data2, a.Data3) != std::tie(b.Data1, b.Data2, b.Data3)) {
        return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3);
    }
    // memcmp treats the bytes as unsigned, so 0x80 sorts after 0x7F.
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

namespace notar2::com {
namespace {

constexpr std::size_t kTextLength = 38;  // {8-4-4-4-12}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads `digits` hex digits at `pos`, which must all be hex.
bool readHex(std::string_view text, std::size_t pos, std::size_t digits, uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int v = hexValue(text[pos + i]);
        if (v < 0) {
            return false;
        }
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 0x1F. Callers ask for
        // at most 8 digits, which just fill the 32 bits.
        value = (value << 4) | static_cast<uint32_t>(v);
    }
    return true;
}

}  // namespace

bool parseGuid(std::string_view text, GUID& out) {
    // The length is tested first, so the fixed positions read after it exist even for empty or
    // short text.
    if (text.size() != kTextLength || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-') {
        return false;
    }
    // Built aside so that `out` keeps its old value when a later digit turns out bad.
    GUID guid{};
    uint32_t value = 0;
    if (!readHex(text, 1, 8, value)) {
        return false;
    }
    guid.Data1 = value;
    if (!readHex(text, 10, 4, value)) {
        return false;
    }
    guid.Data2 = static_cast<uint16_t>(value);
    if (!readHex(text, 15, 4, value)) {
        return false;
    }
    guid.Data3 = static_cast<uint16_t>(value);
    // Data4 is written as two bytes, a dash, then six bytes.
    const std::size_t bytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!readHex(text, bytePositions[i], 2, value)) {
            return false;
        }
        guid.Data4[i] = static_cast<uint8_t>(value);
    }
    out = guid;
    return true;
}

std::string formatGuid(const GUID& guid) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kTextLength);
    const auto put = [&text](uint32_t value, int digits) {
        // Starts at the highest digit, so leading zeros are written: 0xC0 with 4 digits uses
        // shifts 12, 8, 4, 0 and gives "00C0".
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            text += kDigits[(value >> shift) & 0xF];
        }
    };
    text += '{';
    put(guid.Data1, 8);
    text += '-';
    put(guid.Data2, 4);
    text += '-';
    put(guid.Data3, 4);
    text += '-';
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == 2) {
            text += '-';
        }
        put(guid.Data4[i], 2);
    }
    text += '}';
    return text;
}

}  // namespace notar2::com
