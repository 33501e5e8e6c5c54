// The outcome of validating every signature of a document: the facts each verdict rests on,
// the conclusion of each step, and the final indication.  The report writers read only this.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "validation/Conclusion.h"
#include "validation/SignatureFacts.h"
#include "validation/UtcTime.h"

namespace notar2::validation {

// The steps of a signature's validation, in the order they run.
enum class Step {
    FormatChecking,
    SigningCertificateIdentification,
    CertificateValidation,
    CryptographicVerification,
    SignatureAcceptance,
    TimestampValidation,  // with the signature time-stamp as proof of existence
};

const char* nameOf(Step step);

struct TimestampResult {
    TimestampFacts facts;
    Conclusion conclusion;
};

struct SignatureResult {
    SignatureFacts facts;
    std::vector<std::pair<Step, Conclusion>> steps;
    std::vector<TimestampResult> timestamps;
    // The earliest time a passed signature time-stamp proves the signature existed.
    std::optional<UtcSeconds> bestSignatureTime;
    Conclusion conclusion;  // the verdict

    // The signature value and every reference verified, whatever else was found.
    bool signatureIntact() const;
    bool referencesIntact() const;
};

struct ValidationResult {
    UtcSeconds validationTime = 0;
    std::string policyName;
    std::vector<SignatureResult> signatures;  // in document order; counter-signatures after
                                              // their parent, naming it in facts.parentId
};

}  // namespace notar2::validation
