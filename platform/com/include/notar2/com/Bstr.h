// Counted UTF-16 strings as the platform passes them: a 32-bit byte length, the characters
// (which may include NULs), then a 16-bit NUL, with the BSTR pointing at the first character.
// A null BSTR is an empty string to every function here.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "notar2/com/Types.h"

extern "C" {

// A copy of the NUL-terminated `text`; null for null text or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// A string of exactly `length` characters copied from `text`, or zeroed when `text` is null.
BSTR SysAllocStringLen(const OLECHAR* text, unsigned int length);
// A string holding `length` bytes copied from `bytes` (zeroed when null); the length may be
// odd.
BSTR SysAllocStringByteLen(const char* bytes, unsigned int length);
// Replaces *string with a copy of `text` (which may point into *string).  Returns nonzero on
// success; on failure *string is kept.
int SysReAllocString(BSTR* string, const OLECHAR* text);
int SysReAllocStringLen(BSTR* string, const OLECHAR* text, unsigned int length);
void SysFreeString(BSTR string);
unsigned int SysStringLen(BSTR string);
unsigned int SysStringByteLen(BSTR string);

}  // extern "C"

namespace notar2::com {

// The UTF-16 form of UTF-8 `text`, each malformed sequence becoming U+FFFD.  Null only when
// memory runs out; the caller frees it.
BSTR bstrFromUtf8(std::string_view text) noexcept;

// The UTF-8 form of `text`, each unpaired surrogate becoming U+FFFD.
std::string utf8FromBstr(BSTR text);

// Owns one BSTR and frees it when it goes.
class Bstr {
  public:
    Bstr() noexcept = default;
    explicit Bstr(BSTR owned) noexcept : s_(owned) {}
    ~Bstr() { SysFreeString(s_); }

    Bstr(Bstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept {
        reset(std::exchange(other.s_, nullptr));
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    static Bstr fromUtf8(std::string_view text) noexcept { return Bstr(bstrFromUtf8(text)); }

    BSTR get() const noexcept { return s_; }
    unsigned int length() const noexcept { return SysStringLen(s_); }
    std::string toUtf8() const { return utf8FromBstr(s_); }

    // For out-parameters: frees the current string and hands out the slot.
    BSTR* put() noexcept {
        reset();
        return &s_;
    }
    BSTR detach() noexcept { return std::exchange(s_, nullptr); }
    void reset(BSTR owned = nullptr) noexcept {
        if (owned != s_) {
            SysFreeString(std::exchange(s_, owned));
        }
    }

  private:
    BSTR s_ = nullptr;
};

}  // namespace notar2::com
