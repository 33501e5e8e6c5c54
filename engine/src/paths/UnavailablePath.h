// The answer of a path that this build does not provide yet.
#pragma once

#include <string_view>

#include "Notar2.h"

namespace notar2 {

// Traces `entering`, resets the last-error record, records code 0 with a message that names
// `operation`, and returns no document, status "XXXX" and code 0.
NOTAR_RESULT unavailablePath(std::string_view entering, std::string_view operation);

}  // namespace notar2
