// The four-character certificate status string and the status-window lines made from it.
#pragma once

#include <string>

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

// States of a status line: the window picks its icon from them.
enum StatusState : int { kStateGood = 0, kStateBad = 1, kStateUndetermined = 2 };

struct StatusLine {
    std::string text;
    int state = kStateUndetermined;
};

// The line of one check for its status character.
StatusLine timeStatusLine(char status);
StatusLine chainStatusLine(char status);
StatusLine revocationStatusLine(char status);
StatusLine signatureStatusLine(char status);

}  // namespace notar2
