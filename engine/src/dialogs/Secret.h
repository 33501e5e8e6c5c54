// A PIN as the dialogs hand it over: its bytes are wiped when it goes, so that no copy of it
// outlives the login it was asked for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace notar2 {

class Secret {
  public:
    explicit Secret(std::string_view text);
    ~Secret();
    Secret(Secret&& other) noexcept = default;  // takes the other's buffer, leaving none behind
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    // NUL-terminated.
    const char* c_str() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size() - 1; }

  private:
    void wipe();

    std::vector<char> bytes_;
};

// Overwrites every byte of the string's buffer (up to its capacity) and empties it.
void wipeString(std::string& text);

}  // namespace notar2
