// Validates signatures from their facts: the basic validation of each at the validation
// time, then, for a signature with time-stamps, again at the time the earliest valid
// signature time-stamp proves, which lifts what only time made doubtful (a certificate
// expired or revoked since, an algorithm weakened since).
#pragma once

#include <vector>

#include "validation/SignatureFacts.h"
#include "validation/ValidationPolicy.h"
#include "validation/ValidationResult.h"

namespace notar2::validation {

SignatureResult validateSignature(SignatureFacts facts, const ValidationPolicy& policy,
                                  UtcSeconds validationTime);

ValidationResult validateSignatures(std::vector<SignatureFacts> signatures,
                                    const ValidationPolicy& policy, UtcSeconds validationTime);

}  // namespace notar2::validation
