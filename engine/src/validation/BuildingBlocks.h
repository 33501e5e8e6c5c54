// The building blocks of a signature's basic validation, each a conclusion drawn from the
// facts alone.  `at` is the time the verdict speaks of: the validation time, or the time a
// proof of existence (a signature time-stamp) shows the signature already existed.
#pragma once

#include "validation/Conclusion.h"
#include "validation/SignatureFacts.h"
#include "validation/ValidationPolicy.h"

namespace notar2::validation {

// The structure can be trusted: no Id taken twice, signed properties that belong to this
// signature, nothing the reader could not make sense of.
Conclusion checkFormat(const SignatureFacts& facts);

// The signing certificate is known, and what names it agrees on which one it is.
Conclusion identifySigningCertificate(const SignatureFacts& facts);

// The signer's chain to a trust anchor, its validity and revocation at `at`.  With
// `proofOfExistence`, `at` is proven to be after the signature was made: a certificate that
// was not yet valid then fails, one revoked before it fails, one revoked or expired after
// it passes.
Conclusion validateCertificates(const SignatureFacts& facts, const ValidationPolicy& policy,
                                UtcSeconds at, bool proofOfExistence);

// The signature value and every reference.
Conclusion verifyCryptography(const SignatureFacts& facts);

// The signed properties, and the algorithms and key sizes the policy accepts at `at`.
Conclusion acceptSignature(const SignatureFacts& facts, const ValidationPolicy& policy,
                           UtcSeconds at);

// The cryptographic constraints alone, for what a chain or a time-stamp used.
void checkCertificateCrypto(const CertificateFacts& certificate, const CertificateFacts* issuer,
                            const ValidationPolicy& policy, UtcSeconds at, Conclusion& into);

}  // namespace notar2::validation
