// The last-error record: the first result code recorded since the last reset, with its
// message.  Every request resets it at its start and returns its code at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace notar2 {

// Code 1 (nothing recorded), empty message.
void resetLastError();

// Keeps `code` and `message` only when nothing was recorded since the last reset, so the
// first failure of a request wins; traces every recording.
void recordError(int32_t code, std::string_view message);

int32_t getLastErrorCode();
std::string getLastErrorMessage();

}  // namespace notar2
