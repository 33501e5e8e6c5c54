/*
 * Turns the recorded results of the reference digests and the signature value into a conclusion;
 * it computes no cryptography itself. References are taken first and the signature value last, and
 * one bad reference does not stop the rest, so the messages cover them all.
 */
#include "validation/BuildingBlocks.h"

namespace notar2::validation {
namespace {

std::string named(const ReferenceFacts& reference) {
    std::string name = "The reference";
    if (!reference.id.empty()) {
        name += " " + reference.id;
    }
    return name + " to \"" + reference.uri + "\"";
}

}  // namespace

Conclusion verifyCryptography(const SignatureFacts& facts) {
    Conclusion conclusion;
    if (!facts.cryptographyChecked) {
        return conclusion;  // without a key nothing was verified; identification says why
    }
    for (const ReferenceFacts& reference : facts.references) {
        for (const std::string& flag : reference.scope.flags) {
            conclusion.warn(named(reference) + ": " + flag);
        }
        // The missing case must come first: intact starts out false, so data that was not found
        // would otherwise read as changed data.
        if (!reference.found) {
            conclusion.undecided(SubIndication::SignedDataNotFound,
                                 named(reference) + " finds no data" +
                                     (reference.problem.empty() ? "." : ": " + reference.problem));
        } else if (!reference.intact) {
            conclusion.fail(SubIndication::HashFailure,
                            named(reference) +
                                " does not match its digest: what it covers was "
                                "changed after signing.");
        }
    }
    // After a failed reference the sub-indication stays HashFailure, because an equally grave
    // finding does not replace the first; this message is still added.
    if (!facts.signatureValueIntact) {
        conclusion.fail(
            SubIndication::SigCryptoFailure,
            "The signature value does not verify" + (facts.signatureValueProblem.empty()
                                                         ? std::string(".")
                                                         : ": " + facts.signatureValueProblem));
    }
    return conclusion;
}

}  // namespace notar2::validation
