/*
 * Maps one character of the status string to the text and state shown for it. Time, chain and
 * revocation share one three-way choice, while the signature has a two-way choice of its own.
 */
#include "certs/CertificateStatus.h"

namespace notar2 {
namespace {

// Whatever is neither '1' nor '0' counts as undetermined, so 'X' needs no case of its own.
StatusLine pick(char status, const char* good, const char* bad, const char* undetermined) {
    switch (status) {
        case '1':
            return {good, kStateGood};
        case '0':
            return {bad, kStateBad};
        default:
            return {undetermined, kStateUndetermined};
    }
}

}  // namespace

StatusLine timeStatusLine(char status) {
    return pick(status, "Certificate is time valid", "Certificate is not time valid",
                "Certificate time validity could not be determined");
}

StatusLine chainStatusLine(char status) {
    return pick(status, "Certificate chain is complete", "Certificate chain is not complete",
                "Certificate chain validity could not be determined");
}

StatusLine revocationStatusLine(char status) {
    return pick(status, "Certificate was not revoked", "Certificate was revoked",
                "Certificate revocation status could not be determined");
}

// A signature is either verified or not: there is no undetermined line for it.
StatusLine signatureStatusLine(char status) {
    // An 'X', which setCertificateStatus writes at this position, therefore gives the "not valid"
    // line too.
    return status == '1' ? StatusLine{"Signature is valid", kStateGood}
                         : StatusLine{"Signature is not valid", kStateBad};
}

}  // namespace notar2
