/*
 * Judges a time-stamp token from its facts, then hands its authority's chain to the same
 * certificate validation that signatures use. Findings gather in one conclusion, and it returns
 * early where later steps would lack their input: a time or a certificate.
 */
#include "validation/TimestampValidation.h"

#include "validation/BuildingBlocks.h"
#include "validation/CryptographicConstraints.h"

namespace notar2::validation {

Conclusion validateTimestamp(const TimestampFacts& facts, const ValidationPolicy& policy) {
    Conclusion conclusion;
    for (const std::string& problem : facts.problems) {
        conclusion.fail(SubIndication::FormatFailure, problem);
    }
    // This return guarantees that the time is set when it is dereferenced below. Problems already
    // recorded are kept.
    if (!facts.readable || !facts.time) {
        conclusion.fail(SubIndication::FormatFailure, "The time-stamp token cannot be read.");
        return conclusion;
    }
    if (!facts.imprintMatches) {
        conclusion.fail(SubIndication::HashFailure,
                        "The time-stamp is not over the data it must cover.");
    }
    if (!facts.signatureValid) {
        conclusion.fail(SubIndication::SigCryptoFailure,
                        "The time-stamp token's signature does not verify.");
    }
    const UtcSeconds at = *facts.time;
    const CryptoJudgement digest = judgeDigest(policy, facts.digestAlgorithm);
    // One sub-indication serves both an algorithm the policy does not list and one whose
    // acceptance had ended by the stamped time.
    if (!digest.acceptableAt(at)) {
        conclusion.undecided(SubIndication::CryptoConstraintsFailure,
                             "The time-stamp's imprint uses " + digest.subject +
                                 ", which the policy does not accept for its time.");
    }
    // The authority's certificate is judged at the time it stamped: the token itself is the
    // proof that it signed then.
    SignatureFacts authority;
    // A SignatureFacts is filled with just the chain and the found flag; its other fields keep
    // their defaults. The holder is replaced so that messages name the authority and not the
    // signer.
    authority.chain = facts.chain;
    authority.chain.holder = "the time-stamping authority";
    authority.signingCertificateFound = !facts.chain.certificates.empty();
    if (!authority.signingCertificateFound) {
        conclusion.undecided(SubIndication::NoSigningCertificateFound,
                             "The time-stamp token names no certificate of its authority.");
        return conclusion;
    }
    // Combining keeps the graver verdict and appends the messages, so an earlier failure is not
    // softened by an undecided chain.
    conclusion.combine(validateCertificates(authority, policy, at, true));
    return conclusion;
}

}  // namespace notar2::validation
