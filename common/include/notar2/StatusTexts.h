// The words for each position of the certificate status string, as the status windows and
// the command-line tool show them.
#pragma once

#include <string>

namespace notar2 {

// States of a status line: the status window picks its icon from them.
enum StatusState : int { kStateGood = 0, kStateBad = 1, kStateUndetermined = 2 };

struct StatusText {
    std::string text;
    int state = kStateUndetermined;
};

// The line of one check for its status character ('1', '0', anything else undetermined).
StatusText timeStatusText(char status);
StatusText chainStatusText(char status);
StatusText revocationStatusText(char status);
// A signature is either verified or not: there is no undetermined line for it.
StatusText signatureStatusText(char status);

}  // namespace notar2
