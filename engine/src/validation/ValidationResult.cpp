/*
 * Gives each validation step its display name and tells from the recorded facts whether the
 * signature value and its references verified, apart from the verdict.
 */
#include "validation/ValidationResult.h"

#include <algorithm>

namespace notar2::validation {

const char* nameOf(Step step) {
    switch (step) {
        case Step::FormatChecking:
            return "Format checking";
        case Step::SigningCertificateIdentification:
            return "Identification of the signing certificate";
        case Step::CertificateValidation:
            return "X.509 certificate validation";
        case Step::CryptographicVerification:
            return "Cryptographic verification";
        case Step::SignatureAcceptance:
            return "Signature acceptance validation";
        case Step::TimestampValidation:
            return "Validation with time-stamps";
    }
    // Reached just for a value outside the enumerators, as the switch has no default.
    return "";
}

bool SignatureResult::signatureIntact() const {
    return facts.signatureValueIntact && referencesIntact();
}

bool SignatureResult::referencesIntact() const {
    // std::all_of is true for an empty list, so without references cryptographyChecked alone
    // decides.
    return facts.cryptographyChecked &&
           std::all_of(facts.references.begin(), facts.references.end(),
                       [](const ReferenceFacts& r) { return r.found && r.intact; });
}

}  // namespace notar2::validation
