// A validation request: the first signature's status string and code as a verification
// gives them, and the report of every signature in the format asked.
#pragma once

#include "Notar2.h"
#include "api/ValidationOptions.h"

namespace notar2 {

NOTAR_RESULT ValidateWithReport(NOTAR_PROP prop, const ValidationOptions& options);

}  // namespace notar2
