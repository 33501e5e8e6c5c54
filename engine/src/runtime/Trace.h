// The engine's trace: when the switch file exists in the current directory at start-up,
// every trace line is appended to the trace file there.
#pragma once

#include <string_view>

namespace notar2 {

inline constexpr const char* kTraceSwitchName = "Notar2DEBUG";
inline constexpr const char* kTraceFileName = "Debug.txt";

// True when a file or directory named kTraceSwitchName exists in the current directory.
bool traceSwitchPresent();

void setTraceEnabled(bool enabled);
bool traceEnabled();

// Appends `text` byte for byte (it carries its own line end).  A trace file that cannot be
// written is skipped: the trace never changes the outcome of a request.
void writeTrace(std::string_view text);

}  // namespace notar2
