/*
 * Maps the one-character results of the certificate and signature checks to a sentence and a state
 * for display, with pick() holding the mapping that three of the four functions share.
 */
#include "notar2/StatusTexts.h"

namespace notar2 {
namespace {

StatusText pick(char status, const char* good, const char* bad, const char* undetermined) {
    switch (status) {
        case '1':
            return {good, kStateGood};
        case '0':
            return {bad, kStateBad};
        // 'X' lands here, and so does every character other than '1' and '0'.
        default:
            return {undetermined, kStateUndetermined};
    }
}

}  // namespace

StatusText timeStatusText(char status) {
    return pick(status, "Certificate is time valid", "Certificate is not time valid",
                "Certificate time validity could not be determined");
}

StatusText chainStatusText(char status) {
    return pick(status, "Certificate chain is complete", "Certificate chain is not complete",
                "Certificate chain validity could not be determined");
}

StatusText revocationStatusText(char status) {
    return pick(status, "Certificate was not revoked", "Certificate was revoked",
                "Certificate revocation status could not be determined");
}

// Has no undetermined outcome, so it bypasses pick(): 'X' yields the same text and state as '0'.
StatusText signatureStatusText(char status) {
    return status == '1' ? StatusText{"Signature is valid", kStateGood}
                         : StatusText{"Signature is not valid", kStateBad};
}

}  // namespace notar2
