/*
 * Checks the signer's stated properties and then the algorithms against the policy at one given
 * time. Findings here are recorded as undecided, so this step alone does not reach TotalFailed. As
 * the first of equally grave findings is kept, a stated property at fault decides the
 * sub-indication ahead of any algorithm.
 */
#include "validation/BuildingBlocks.h"

#include "validation/CryptographicConstraints.h"

namespace notar2::validation {
namespace {

void judge(const CryptoJudgement& judgement, const std::string& what, UtcSeconds at,
           Conclusion& into) {
    if (!judgement.everAcceptable) {
        into.undecided(SubIndication::CryptoConstraintsFailure,
                       what + " uses " + judgement.subject + ", which the policy does not accept.");
    } else if (!judgement.acceptableAt(at)) {
        // Reaching this branch means an end of acceptance is set and has passed, which is what
        // allows until to be dereferenced. The end itself still counts as acceptable.
        into.undecided(SubIndication::CryptoConstraintsFailureNoPoe,
                       what + " uses " + judgement.subject + ", not acceptable after " +
                           isoTime(*judgement.until) +
                           ", and nothing proves the signature existed before.");
    }
}

}  // namespace

Conclusion acceptSignature(const SignatureFacts& facts, const ValidationPolicy& policy,
                           UtcSeconds at) {
    Conclusion conclusion;
    for (const std::string& problem : facts.acceptanceProblems) {
        conclusion.undecided(SubIndication::SigConstraintsFailure, problem);
    }
    judge(judgeDigest(policy, facts.signatureDigest), "The signature method", at, conclusion);
    if (!facts.hmac) {
        judge(judgeKey(policy, facts.keyAlgorithm, facts.keyBits), "The signer's key", at,
              conclusion);
    }
    for (const ReferenceFacts& reference : facts.references) {
        judge(judgeDigest(policy, reference.digestAlgorithm),
              "The digest of the reference to \"" + reference.uri + "\"", at, conclusion);
    }
    return conclusion;
}

}  // namespace notar2::validation
