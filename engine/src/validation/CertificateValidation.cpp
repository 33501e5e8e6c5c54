/*
 * Judges a signer's certificate chain at one point in time and gathers the findings in a
 * Conclusion. The walk goes from the signer's certificate towards the root, and both checking
 * helpers add to the same Conclusion by reference. A finding on one certificate does not end the
 * walk, so one result can carry several. Only a missing chain, an HMAC signature or a chain
 * without an anchor returns early.
 */
#include "validation/BuildingBlocks.h"

#include "validation/CryptographicConstraints.h"

namespace notar2::validation {
namespace {

// Only the first certificate of the chain is named by its holder as well; the others are named by
// subject alone.
std::string who(const CertificateFacts& certificate, bool first, const std::string& holder) {
    return first ? "The certificate of " + holder + " (" + certificate.subject + ")"
                 : "The certificate of " + certificate.subject;
}

// Good adds nothing and Revoked is settled inside the switch; only the two statuses without an
// answer reach the policy test at the end.
void checkRevocation(const CertificateFacts& certificate, bool signer, const std::string& holder,
                     const ValidationPolicy& policy, UtcSeconds at, bool proofOfExistence,
                     Conclusion& into) {
    const RevocationFacts& revocation = certificate.revocation;
    switch (revocation.status) {
        case RevocationFacts::Status::Good:
            return;
        case RevocationFacts::Status::Revoked: {
            const std::string when =
                revocation.revokedAt ? " on " + isoTime(*revocation.revokedAt) : std::string();
            const std::string reason =
                revocation.reason.empty() ? "" : " (" + revocation.reason + ")";
            // With a proof at 1000, a revocation at 1500 only informs. One at exactly 1000 fails,
            // and so does one without a date, since it cannot be shown to have come later.
            if (proofOfExistence && revocation.revokedAt && *revocation.revokedAt > at) {
                into.inform(who(certificate, signer, holder) + " was revoked" + when + reason +
                            ", after the signature is proven to have existed.");
            } else if (proofOfExistence) {
                into.fail(SubIndication::Revoked, who(certificate, signer, holder) +
                                                      " was revoked" + when + reason +
                                                      ", before the signature is proven "
                                                      "to have existed.");
            } else {
                // Without a proof the revocation date is not compared with `at`, so even a later
                // one leaves the verdict undecided. The sub-indication tells the signer's
                // certificate from one further up.
                into.undecided(signer ? SubIndication::RevokedNoPoe : SubIndication::RevokedCaNoPoe,
                               who(certificate, signer, holder) + " was revoked" + when + reason +
                                   ", and nothing proves the signature existed before.");
            }
            return;
        }
        case RevocationFacts::Status::Unknown:
        case RevocationFacts::Status::NotChecked:
            break;
    }
    if (policy.revocationRequired) {
        into.undecided(SubIndication::TryLater,
                       "The revocation status of " + certificate.subject + " is not known" +
                           (revocation.problem.empty() ? "." : ": " + revocation.problem));
    }
}

}  // namespace

// A certificate's signature is made with its issuer's key, so the digest comes from the
// certificate but the key size from `issuer`. When that is null, the digest alone is judged.
void checkCertificateCrypto(const CertificateFacts& certificate, const CertificateFacts* issuer,
                            const ValidationPolicy& policy, UtcSeconds at, Conclusion& into) {
    if (certificate.trustAnchor) {
        return;  // an anchor is trusted for itself, not for its self-signature
    }
    CryptoJudgement judgement = judgeDigest(policy, certificate.signatureDigest);
    if (issuer != nullptr) {
        judgement = stricter(judgement, judgeKey(policy, issuer->keyAlgorithm, issuer->keyBits));
    }
    // Tested first because no time would help here; the next branch covers what was acceptable
    // once, and its message needs `until` to be set.
    if (!judgement.everAcceptable) {
        into.undecided(SubIndication::CryptoConstraintsFailure,
                       "The certificate of " + certificate.subject + " is signed with " +
                           judgement.subject + ", which the policy does not accept.");
    } else if (!judgement.acceptableAt(at)) {
        into.undecided(SubIndication::CryptoConstraintsFailureNoPoe,
                       "The certificate of " + certificate.subject + " is signed with " +
                           judgement.subject + ", not acceptable after " +
                           isoTime(*judgement.until) + ".");
    }
}

Conclusion validateCertificates(const SignatureFacts& facts, const ValidationPolicy& policy,
                                UtcSeconds at, bool proofOfExistence) {
    Conclusion conclusion;
    const ChainFacts& chain = facts.chain;
    if (facts.hmac || chain.certificates.empty()) {
        return conclusion;  // nothing to validate; identification said why
    }
    // The certificates of an unanchored chain are not judged one by one; the chain's own problems
    // are joined into a single message.
    if (!chain.anchored) {
        std::string why =
            "No chain leads from the certificate of " + chain.holder + " to a trusted root.";
        for (const std::string& problem : chain.problems) {
            why += " " + problem;
        }
        conclusion.undecided(SubIndication::NoCertificateChainFound, why);
        return conclusion;
    }
    // Index 0 is the signer, and each certificate's issuer is the next entry. In a chain of three,
    // 0 is judged with the key of 1, 1 with the key of 2, and 2 has no issuer.
    for (std::size_t i = 0; i < chain.certificates.size(); ++i) {
        const CertificateFacts& certificate = chain.certificates[i];
        const bool signer = i == 0;
        const std::string& holder = chain.holder;
        const CertificateFacts* issuer =
            i + 1 < chain.certificates.size() ? &chain.certificates[i + 1] : nullptr;
        if (!certificate.signatureValid) {
            conclusion.undecided(SubIndication::CertificateChainGeneralFailure,
                                 who(certificate, signer, holder) +
                                     " does not bear a valid signature "
                                     "of its issuer.");
        }
        for (const std::string& problem : certificate.problems) {
            conclusion.undecided(SubIndication::ChainConstraintsFailure,
                                 who(certificate, signer, holder) + ": " + problem);
        }
        // Comes after the signature and problem checks, so those still count for an anchor, while
        // dates, revocation and algorithms do not.
        if (certificate.trustAnchor) {
            continue;  // trusted as it is, dates included
        }
        // The clock skew widens only the end of the validity. With notAfter 1000 and a skew of
        // 300, 1300 still passes and 1301 counts as expired; one second before notBefore already
        // fails.
        if (at < certificate.notBefore) {
            conclusion.fail(SubIndication::NotYetValid, who(certificate, signer, holder) +
                                                            " is valid only from " +
                                                            isoTime(certificate.notBefore) + ".");
        } else if (at > certificate.notAfter + policy.clockSkewSeconds) {
            // Only a Good status counts as not revoked; an unknown or unchecked one gets the
            // weaker sub-indication.
            const bool notRevoked = certificate.revocation.status == RevocationFacts::Status::Good;
            conclusion.undecided(
                notRevoked ? SubIndication::OutOfBoundsNotRevoked : SubIndication::OutOfBoundsNoPoe,
                who(certificate, signer, holder) + " expired on " + isoTime(certificate.notAfter) +
                    ", and nothing proves the signature existed before.");
        }
        // Runs for an expired certificate too, so a revocation is reported beside the expiry.
        checkRevocation(certificate, signer, chain.holder, policy, at, proofOfExistence,
                        conclusion);
        checkCertificateCrypto(certificate, issuer, policy, at, conclusion);
    }
    return conclusion;
}

}  // namespace notar2::validation
