// Splits a fuzzer's bytes into the fields of one request: NUL-separated texts, then the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace notar2::fuzz {

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, std::size_t size)
        : data_(reinterpret_cast<const char*>(data)), size_(size) {}

    // One byte, or 0 when the input is used up.
    uint8_t byte() {
        if (at_ >= size_) {
            return 0;
        }
        return static_cast<uint8_t>(data_[at_++]);
    }

    // The text up to the next NUL (which is consumed), or up to the end.
    std::string text() {
        std::string out;
        while (at_ < size_ && data_[at_] != '\0') {
            out += data_[at_++];
        }
        if (at_ < size_) {
            ++at_;
        }
        return out;
    }

    std::string rest() {
        std::string out(data_ + at_, size_ - at_);
        at_ = size_;
        return out;
    }

  private:
    const char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A folder of its own for the files one run writes, removed with the process.
const std::string& scratchFolder();

// Writes `content` to `name` in the scratch folder and returns the full path.
std::string writeScratchFile(const std::string& name, const std::string& content);

}  // namespace notar2::fuzz
