/*
 * Turns bytes arriving in pieces of any size into one Base64 text. Each encode call first
 * completes the group left open by the last one, then fills the current line, then writes whole
 * lines quickly, and keeps the remainder for later. finish must follow the last encode, or up to
 * two bytes are lost.
 */
#include "paths/Base64Encoder.h"

namespace notar2 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;
constexpr std::size_t kLineBytes = kLineLength / 4 * 3;  // 57 input bytes fill a line

inline void encodeGroup(const unsigned char* in, char* out) {
    const unsigned int bits = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
    out[0] = kAlphabet[bits >> 18];
    out[1] = kAlphabet[(bits >> 12) & 63];
    out[2] = kAlphabet[(bits >> 6) & 63];
    out[3] = kAlphabet[bits & 63];
}

}  // namespace

// Adding 2 covers both rounding up and two bytes held back earlier; the final 1 covers the line
// feed of a line already begun.
std::size_t Base64Encoder::maxEncodedSize(std::uint64_t size) {
    const std::uint64_t chars = (size + 2) / 3 * 4;
    return static_cast<std::size_t>(chars + chars / kLineLength + 1);
}

std::size_t Base64Encoder::encode(const unsigned char* in, std::size_t size, char* out) {
    char* const start = out;
    auto group = [&](const unsigned char* bytes) {
        encodeGroup(bytes, out);
        out += 4;
        lineLength_ += 4;
        if (lineLength_ >= kLineLength) {
            *out++ = '\n';
            lineLength_ = 0;
        }
    };
    // Complete the group begun by the previous call.
    while (pendingCount_ > 0 && size > 0) {
        if (pendingCount_ == 2) {
            const unsigned char bytes[3] = {pending_[0], pending_[1], *in};
            ++in;
            --size;
            pendingCount_ = 0;
            group(bytes);
        } else {
            pending_[1] = *in++;
            --size;
            pendingCount_ = 2;
        }
    }
    // Groups up to the end of the current line, then whole lines at a time.
    while (lineLength_ != 0 && size >= 3) {
        group(in);
        in += 3;
        size -= 3;
    }
    // Reached with 57 bytes or more only at the start of a line, so lineLength_ stays 0
    // throughout.
    while (size >= kLineBytes) {
        for (std::size_t i = 0; i < kLineBytes; i += 3) {
            encodeGroup(in + i, out + i / 3 * 4);
        }
        out[kLineLength] = '\n';
        out += kLineLength + 1;
        in += kLineBytes;
        size -= kLineBytes;
    }
    while (size >= 3) {
        group(in);
        in += 3;
        size -= 3;
    }
    for (; size > 0; --size) {
        pending_[pendingCount_++] = *in++;
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t Base64Encoder::finish(char* out) {
    if (pendingCount_ == 0) {
        return 0;
    }
    // pending_[1] may still hold a byte of an earlier group, which would alter the second
    // character. "M" gives "TQ==" and "Ma" gives "TWE=".
    const unsigned char second = pendingCount_ == 2 ? pending_[1] : 0;
    const unsigned char bytes[3] = {pending_[0], second, 0};
    encodeGroup(bytes, out);
    out[3] = '=';
    if (pendingCount_ == 1) {
        out[2] = '=';
    }
    pendingCount_ = 0;
    lineLength_ = 0;
    return 4;
}

}  // namespace notar2
