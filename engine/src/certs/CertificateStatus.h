// The four-character certificate status string; its lines are in notar2/StatusTexts.h.
#pragma once

#include <notar2/StatusTexts.h>

namespace notar2 {

// Positions in the status string; each holds '1' (passed), '0' (failed) or 'X' (not
// determined).
enum StatusPosition : int {
    kTimePosition = 0,
    kChainPosition = 1,
    kSignaturePosition = 2,
    kRevocationPosition = 3,
};

inline constexpr const char kUnexaminedStatus[] = "XXXX";

}  // namespace notar2
