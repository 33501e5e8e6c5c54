/*
 * Turns the facts of a signature into a verdict in up to two rounds. The first runs the five basic
 * steps at the validation time and merges their conclusions. If the signature carries signature
 * time-stamps, the earliest one that passes supplies a proven time, and the certificate and
 * acceptance checks run again at that time, replacing their first results in the verdict. The
 * steps list keeps the first-round conclusions unchanged, so a report can show a failed basic step
 * beside a better verdict.
 */
#include "validation/Validator.h"

#include <utility>

#include "validation/BuildingBlocks.h"
#include "validation/TimestampValidation.h"

namespace notar2::validation {
namespace {

std::string describe(const TimestampResult& stamp) {
    std::string text = "The signature time-stamp";
    if (stamp.facts.time) {
        text += " of " + isoTime(*stamp.facts.time);
    }
    if (!stamp.facts.authority.empty()) {
        text += " by " + stamp.facts.authority;
    }
    text += " is " + std::string(nameOf(stamp.conclusion.indication));
    if (!stamp.conclusion.errors.empty()) {
        // Quotes just the first error, to keep this a single sentence inside the signature's own
        // conclusion.
        text += ": " + stamp.conclusion.errors.front();
    }
    return text;
}

// The basic validation's time-dependent blocks again, at a proven time.
Conclusion validateAt(const SignatureFacts& facts, const ValidationPolicy& policy, UtcSeconds at) {
    Conclusion conclusion = validateCertificates(facts, policy, at, true);
    conclusion.combine(acceptSignature(facts, policy, at));
    return conclusion;
}

}  // namespace

SignatureResult validateSignature(SignatureFacts facts, const ValidationPolicy& policy,
                                  UtcSeconds validationTime) {
    SignatureResult result;
    result.facts = std::move(facts);
    // The parameter is moved from by now, so everything below must read the facts through this
    // reference.
    const SignatureFacts& f = result.facts;

    result.steps = {
        {Step::FormatChecking, checkFormat(f)},
        {Step::SigningCertificateIdentification, identifySigningCertificate(f)},
        {Step::CertificateValidation, validateCertificates(f, policy, validationTime, false)},
        {Step::CryptographicVerification, verifyCryptography(f)},
        {Step::SignatureAcceptance, acceptSignature(f, policy, validationTime)},
    };
    Conclusion basic;
    for (const auto& step : result.steps) {
        basic.combine(step.second);
    }

    // Time-stamps of other types are validated and reported too, but do not set this flag and so
    // leave the verdict to the basic steps.
    bool signatureStamped = false;
    for (const TimestampFacts& stamp : f.timestamps) {
        result.timestamps.push_back({stamp, validateTimestamp(stamp, policy)});
        const TimestampResult& done = result.timestamps.back();
        if (stamp.type != TimestampType::Signature) {
            continue;
        }
        signatureStamped = true;
        // Keeps the minimum: with passing stamps at 500 and then 400, the result is 400. A stamp
        // that did not pass, or has no time, proves nothing here.
        if (done.conclusion.passed() && stamp.time &&
            (!result.bestSignatureTime || *stamp.time < *result.bestSignatureTime)) {
            result.bestSignatureTime = stamp.time;
        }
    }
    if (!signatureStamped) {
        result.conclusion = basic;
        return result;
    }

    // A time-stamp that does not pass leaves the signature undecided, never failed: it says
    // nothing about what the signer signed.
    Conclusion stamped;
    for (const TimestampResult& stamp : result.timestamps) {
        if (stamp.facts.type != TimestampType::Signature || stamp.conclusion.passed()) {
            continue;
        }
        // An undecided stamp passes on its own sub-indication. One that failed outright is given a
        // general one, since its failure is not the signature's.
        const bool undecided = stamp.conclusion.indication == Indication::Indeterminate;
        stamped.undecided(
            undecided ? stamp.conclusion.subIndication : SubIndication::SigConstraintsFailure,
            describe(stamp));
    }
    Conclusion verdict = basic;
    if (result.bestSignatureTime) {
        const UtcSeconds proven = *result.bestSignatureTime;
        stamped.inform("The signature is proven to have existed at " + isoTime(proven) + ".");
        // The skew is a tolerance with an inclusive bound: with a proven time of 1000 and a skew
        // of 300, a claimed time of 1300 is accepted and 1301 is not.
        if (f.claimedSigningTime && *f.claimedSigningTime > proven + policy.clockSkewSeconds) {
            stamped.undecided(SubIndication::TimestampOrderFailure,
                              "The signing time " + isoTime(*f.claimedSigningTime) +
                                  " is after the signature time-stamp.");
        }
        stamped.combine(validateAt(f, policy, proven));
        // Starts afresh from the steps that do not depend on time. Adding the proven-time checks
        // to the basic verdict instead would keep the doubts they are meant to lift.
        verdict = Conclusion{};
        for (const auto& step : result.steps) {
            if (step.first != Step::CertificateValidation &&
                step.first != Step::SignatureAcceptance) {
                verdict.combine(step.second);
            }
        }
    }
    result.steps.emplace_back(Step::TimestampValidation, stamped);
    verdict.combine(stamped);
    result.conclusion = verdict;
    return result;
}

ValidationResult validateSignatures(std::vector<SignatureFacts> signatures,
                                    const ValidationPolicy& policy, UtcSeconds validationTime) {
    ValidationResult result;
    result.validationTime = validationTime;
    result.policyName = policy.name;
    // Moves the facts out of the by-value vector, whose order the results keep.
    for (SignatureFacts& facts : signatures) {
        result.signatures.push_back(validateSignature(std::move(facts), policy, validationTime));
    }
    return result;
}

}  // namespace notar2::validation
