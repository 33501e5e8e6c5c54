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
    if (done_ || refused_) {
        return;  // nothing after the end is read
    }
    for (std::size_t i = 0; i < count; ++i) {
        const XMLCh c = text[i];
        if (c >= 0x80) {
            continue;  // each byte of its UTF-8 form is dropped
        }
        const unsigned char value = kValues[c];
        if (value == kDropped) {
            continue;
        }
        group_[groupCount_++] = value;
        if (groupCount_ == 4) {
            groupCount_ = 0;
            if (!decodeGroup()) {
                return;
            }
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
