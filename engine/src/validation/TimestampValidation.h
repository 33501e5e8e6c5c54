// The validation of one time-stamp token: what it covers, its own signature, and its
// authority's chain at the time it states.
#pragma once

#include "validation/Conclusion.h"
#include "validation/SignatureFacts.h"
#include "validation/ValidationPolicy.h"

namespace notar2::validation {

Conclusion validateTimestamp(const TimestampFacts& facts, const ValidationPolicy& policy);

}  // namespace notar2::validation
