/*
 * Decides whether the signer's certificate is known, reporting at most one finding. The order of
 * the tests matters: a recorded problem comes first, even for a keyed hash, and the keyed-hash
 * case precedes the search result because such a signature has no certificate to find.
 */
#include "validation/BuildingBlocks.h"

namespace notar2::validation {

Conclusion identifySigningCertificate(const SignatureFacts& facts) {
    Conclusion conclusion;
    if (!facts.signingCertificateProblem.empty()) {
        conclusion.undecided(SubIndication::NoSigningCertificateFound,
                             facts.signingCertificateProblem);
    } else if (facts.hmac) {
        conclusion.inform("A keyed-hash signature: whoever knows the password could have made it.");
    } else if (!facts.signingCertificateFound || facts.chain.certificates.empty()) {
        conclusion.undecided(SubIndication::NoSigningCertificateFound,
                             "The signing certificate was found neither in the signature nor in "
                             "the stores.");
    }
    return conclusion;
}

}  // namespace notar2::validation
