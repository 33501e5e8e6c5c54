#include "dsig/StreamedBase64.h"

#include <array>

namespace notar2 {
namespace {

constexpr unsigned char kPad = 64;
constexpr unsigned char kDropped = 0xFF;

// The value of each ASCII character: a digit's value, padding, or dropped.
constexpr std::array<unsigned char, 128> makeValues() {
    std::array<unsigned char, 128> values{};
    for (auto& value : values) {
        value = kDropped;
    }
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char value = 0; value < 64; ++value) {
        values[static_cast<unsigned char>(digits[value])] = value;
    }
    values['='] = kPad;
    return values;
}
constexpr std::array<unsigned char, 128> kValues = makeValues();

}  // namespace

void StreamedBase64::put(const XMLCh* text, std::size_t count) {
    std::size_t i = 0;
    while (i < count && !done_ && !refused_) {
        if (groupCount_ == 0) {
            // Whole groups of four digits, the bulk of any text, four characters at a time.
            for (; i + 4 <= count; i += 4) {
                const XMLCh a = text[i];
                const XMLCh b = text[i + 1];
                const XMLCh c = text[i + 2];
                const XMLCh d = text[i + 3];
                if ((a | b | c | d) >= 0x80) {
                    break;
                }
                const unsigned va = kValues[a];
                const unsigned vb = kValues[b];
                const unsigned vc = kValues[c];
                const unsigned vd = kValues[d];
                if ((va | vb | vc | vd) >= kPad) {
                    break;  // padding or a dropped character among them
                }
                if (outputCount_ + 3 > sizeof output_) {
                    flushOutput();
                }
                const unsigned group = va << 18 | vb << 12 | vc << 6 | vd;
                unsigned char* out = output_ + outputCount_;
                out[0] = static_cast<unsigned char>(group >> 16);
                out[1] = static_cast<unsigned char>(group >> 8);
                out[2] = static_cast<unsigned char>(group);
                outputCount_ += 3;
            }
            if (i == count) {
                break;
            }
        }
        // One character: outside ASCII (each byte of its UTF-8 form is dropped), dropped, or
        // a digit or padding of the group being read.
        const XMLCh c = text[i++];
        const unsigned char value = c < 0x80 ? kValues[c] : kDropped;
        if (value == kDropped) {
            continue;
        }
        group_[groupCount_++] = value;
        if (groupCount_ == 4) {
            groupCount_ = 0;
            decodeGroup();
        }
    }
}

// False when the decoding has ended (padding) or failed.
bool StreamedBase64::decodeGroup() {
    if (group_[0] == kPad || group_[1] == kPad) {
        refused_ = true;
        return false;
    }
    if (outputCount_ + 3 > sizeof output_) {
        flushOutput();
    }
    unsigned char* out = output_ + outputCount_;
    out[0] = static_cast<unsigned char>(group_[0] << 2 | group_[1] >> 4);
    if (group_[2] == kPad) {
        outputCount_ += 1;
        done_ = true;
        return false;
    }
    out[1] = static_cast<unsigned char>(group_[1] << 4 | group_[2] >> 2);
    if (group_[3] == kPad) {
        outputCount_ += 2;
        done_ = true;
        return false;
    }
    out[2] = static_cast<unsigned char>(group_[2] << 6 | group_[3]);
    outputCount_ += 3;
    return true;
}

void StreamedBase64::flushOutput() {
    if (outputCount_ > 0) {
        sink_(output_, outputCount_);
        outputCount_ = 0;
    }
}

void StreamedBase64::finish() {
    groupCount_ = 0;  // an incomplete group is dropped
    if (!refused_) {
        flushOutput();
    }
}

}  // namespace notar2
