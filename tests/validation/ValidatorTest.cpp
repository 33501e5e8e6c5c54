// The verdicts the validation draws from facts alone: one row per situation, each a change to
// the facts of a signature that passes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "validation/Validator.h"

namespace notar2::validation {
namespace {

// Feeds hand-built facts to the validation and compares the verdicts, with no XML, keys or files
// involved. The helpers build up from a certificate to a chain, then to a passing signature, then
// to one that was time-stamped before its certificate expired. The table tests take a fresh copy
// of such a signature, apply one row's change and validate it against the same small policy. Time
// is this fixed instant, from which most other dates are counted, so results do not depend on the
// clock.
const UtcSeconds kNow = *parseIsoTime("2026-12-18T09:30:00Z");
const UtcSeconds kDay = 86400;
const UtcSeconds kYear = 365 * kDay;

// A date is the end of an algorithm's acceptance and nullopt means no end. For RSA the row with
// the highest minimum the key reaches decides: 2048 bits use the open-ended 1900 row, 1024 bits
// the row that ended in 2013, and 512 bits reach none. Anything unlisted, such as md5, is never
// acceptable.
ValidationPolicy testPolicy() {
    ValidationPolicy policy;
    policy.name = "test";
    policy.digests = {
        {"sha1", parseIsoTime("2009-12-31")}, {"sha256", std::nullopt}, {"sha512", std::nullopt}};
    policy.keys = {{"rsa", {{1024, parseIsoTime("2013-12-31")}, {1900, std::nullopt}}},
                   {"ec", {{256, std::nullopt}}}};
    return policy;
}

// Fields not set here, revocation among them, keep their defaults, and the cases change them where
// they matter. The 2048-bit key and SHA-256 satisfy testPolicy without an end date.
CertificateFacts certificate(const std::string& subject, UtcSeconds notBefore,
                             UtcSeconds notAfter) {
    CertificateFacts c;
    c.id = "C-" + subject;
    c.subject = subject;
    c.notBefore = notBefore;
    c.notAfter = notAfter;
    c.keyAlgorithm = "rsa";
    c.keyBits = 2048;
    c.signatureDigest = "sha256";
    return c;
}

// The order is signer, intermediate, root, and the cases rely on it: certificates[0] is the signer
// and certificates[1] the intermediate. Only the signer's end varies; the other two outlast kNow
// by years, so an expiry verdict can come only from the signer.
ChainFacts chain(UtcSeconds signerNotAfter) {
    ChainFacts chain;
    chain.anchored = true;
    chain.certificates = {certificate("Signer", kNow - 2 * kYear, signerNotAfter),
                          certificate("Intermediate", kNow - 5 * kYear, kNow + 5 * kYear),
                          certificate("Root", kNow - 10 * kYear, kNow + 10 * kYear)};
    chain.certificates.back().trustAnchor = true;
    return chain;
}

// An RSA-SHA256 signature over a document and its signed properties, all intact.
SignatureFacts passing() {
    SignatureFacts f;
    f.id = "S1";
    f.level = SignatureLevel::XadesBB;
    f.signatureAlgorithm = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    f.signatureDigest = "sha256";
    f.keyAlgorithm = "rsa";
    f.keyBits = 2048;
    f.cryptographyChecked = true;
    f.signatureValueIntact = true;
    ReferenceFacts document;
    // In XML Signature an empty URI refers to the document that contains the signature.
    document.uri = "";
    document.digestAlgorithm = "sha256";
    document.intact = true;
    f.references = {document};
    f.signingCertificateFound = true;
    f.chain = chain(kNow + kYear);
    // A day before kNow lies well inside the signer's validity, which began two years before.
    f.claimedSigningTime = kNow - kDay;
    return f;
}

// The authority gets its own chain, valid for another year, so the signer's expiry does not touch
// the time-stamp. Only the subject of its first certificate is renamed; the id remains "C-Signer".
TimestampFacts signatureTimestamp(UtcSeconds time) {
    TimestampFacts t;
    t.id = "T1";
    t.time = time;
    t.readable = true;
    t.imprintMatches = true;
    t.signatureValid = true;
    t.digestAlgorithm = "sha256";
    t.authority = "TSA";
    t.chain = chain(kNow + kYear);
    t.chain.certificates.front().subject = "TSA";
    return t;
}

// Signed a year ago, time-stamped then; the signer's certificate expired since.
SignatureFacts stampedThenExpired() {
    SignatureFacts f = passing();
    f.level = SignatureLevel::XadesBT;
    // The times must keep this order for the signature to pass: claimed signing a year ago, the
    // time-stamp 60 seconds later, the signer's expiry 30 days ago, then kNow.
    f.claimedSigningTime = kNow - kYear;
    f.chain = chain(kNow - 30 * kDay);
    f.timestamps = {signatureTimestamp(kNow - kYear + 60)};
    return f;
}

// One table row: change edits the starting signature in place, and the last two members are the
// verdict expected afterwards.
struct Case {
    const char* name;
    std::function<void(SignatureFacts&)> change;
    Indication indication;
    SubIndication subIndication;
};

TEST(ValidatorTest, EachSituationGetsItsIndication) {
    const auto none = [](SignatureFacts&) {};
    // Without a time-stamp nothing proves that the signature existed before kNow, so a problem
    // tied to a date, such as SHA-1 ending in 2009 or a signer that has expired, leaves it
    // indeterminate with a NoPoe reason. A 512-bit key or md5 was never acceptable at any time, so
    // its reason lacks that suffix.
    const Case cases[] = {
        {"all intact", none, Indication::TotalPassed, SubIndication::None},
        {"a duplicated Id", [](SignatureFacts& f) { f.formatProblems = {"Id twice"}; },
         Indication::TotalFailed, SubIndication::FormatFailure},
        {"a changed document", [](SignatureFacts& f) { f.references[0].intact = false; },
         Indication::TotalFailed, SubIndication::HashFailure},
        {"a signature value that does not verify",
         [](SignatureFacts& f) { f.signatureValueIntact = false; }, Indication::TotalFailed,
         SubIndication::SigCryptoFailure},
        {"referenced data that cannot be had",
         [](SignatureFacts& f) { f.references[0].found = false; }, Indication::Indeterminate,
         SubIndication::SignedDataNotFound},
        {"no chain to a trusted root", [](SignatureFacts& f) { f.chain.anchored = false; },
         Indication::Indeterminate, SubIndication::NoCertificateChainFound},
        {"a changed document outranks an unknown chain",
         [](SignatureFacts& f) {
             // Both faults are set at once: the missing anchor alone would give Indeterminate, but
             // the changed digest is final and must win.
             f.chain.anchored = false;
             f.references[0].intact = false;
         },
         Indication::TotalFailed, SubIndication::HashFailure},
        {"no signing certificate", [](SignatureFacts& f) { f.chain.certificates.clear(); },
         Indication::Indeterminate, SubIndication::NoSigningCertificateFound},
        {"KeyInfo and the signed properties disagree",
         [](SignatureFacts& f) { f.signingCertificateProblem = "They name two certificates."; },
         Indication::Indeterminate, SubIndication::NoSigningCertificateFound},
        {"an intermediate's signature broken",
         [](SignatureFacts& f) { f.chain.certificates[1].signatureValid = false; },
         Indication::Indeterminate, SubIndication::CertificateChainGeneralFailure},
        {"an expired signer, no time-stamp",
         [](SignatureFacts& f) { f.chain.certificates[0].notAfter = kNow - kDay; },
         Indication::Indeterminate, SubIndication::OutOfBoundsNoPoe},
        {"an expired signer known not revoked",
         [](SignatureFacts& f) {
             f.chain.certificates[0].notAfter = kNow - kDay;
             // Known good revocation status is the only difference from the row before, and it
             // turns OutOfBoundsNoPoe into OutOfBoundsNotRevoked.
             f.chain.certificates[0].revocation.status = RevocationFacts::Status::Good;
         },
         Indication::Indeterminate, SubIndication::OutOfBoundsNotRevoked},
        {"a signer not yet valid",
         [](SignatureFacts& f) { f.chain.certificates[0].notBefore = kNow + kDay; },
         Indication::TotalFailed, SubIndication::NotYetValid},
        {"a revoked signer, no time-stamp",
         [](SignatureFacts& f) {
             f.chain.certificates[0].revocation.status = RevocationFacts::Status::Revoked;
             f.chain.certificates[0].revocation.revokedAt = kNow - kDay;
         },
         Indication::Indeterminate, SubIndication::RevokedNoPoe},
        {"a revoked intermediate",
         [](SignatureFacts& f) {
             // The same status on certificates[1] instead of certificates[0] must yield the reason
             // meant for a CA.
             f.chain.certificates[1].revocation.status = RevocationFacts::Status::Revoked;
         },
         Indication::Indeterminate, SubIndication::RevokedCaNoPoe},
        {"revocation unknown, not required",
         [](SignatureFacts& f) {
             f.chain.certificates[0].revocation.status = RevocationFacts::Status::Unknown;
         },
         Indication::TotalPassed, SubIndication::None},
        {"SHA-1 after its end", [](SignatureFacts& f) { f.signatureDigest = "sha1"; },
         Indication::Indeterminate, SubIndication::CryptoConstraintsFailureNoPoe},
        {"an RSA key below 1900 bits after its end", [](SignatureFacts& f) { f.keyBits = 1024; },
         Indication::Indeterminate, SubIndication::CryptoConstraintsFailureNoPoe},
        {"an RSA key below every row", [](SignatureFacts& f) { f.keyBits = 512; },
         Indication::Indeterminate, SubIndication::CryptoConstraintsFailure},
        {"a digest the policy does not know",
         [](SignatureFacts& f) { f.references[0].digestAlgorithm = "md5"; },
         Indication::Indeterminate, SubIndication::CryptoConstraintsFailure},
        {"an intermediate signed with SHA-1",
         [](SignatureFacts& f) { f.chain.certificates[1].signatureDigest = "sha1"; },
         Indication::Indeterminate, SubIndication::CryptoConstraintsFailureNoPoe},
        {"a signed property stated wrongly",
         [](SignatureFacts& f) { f.acceptanceProblems = {"Signing time before the certificate."}; },
         Indication::Indeterminate, SubIndication::SigConstraintsFailure},
        {"no key to verify with",
         [](SignatureFacts& f) {
             // With cryptographyChecked false, the false signatureValueIntact only means that
             // nothing was verified. It must not count as SigCryptoFailure, which would make the
             // verdict TotalFailed.
             f.cryptographyChecked = false;
             f.signatureValueIntact = false;
             f.signingCertificateFound = false;
             f.chain = {};
             f.signingCertificateProblem = "The signature names no key and no certificate.";
         },
         Indication::Indeterminate, SubIndication::NoSigningCertificateFound},
        {"an HMAC signature",
         [](SignatureFacts& f) {
             // An HMAC signature has no certificate, so the empty chain must not be held against
             // it. It passes even though testPolicy lists no "hmac" key.
             f.hmac = true;
             f.keyAlgorithm = "hmac";
             f.chain = {};
             f.signingCertificateFound = false;
         },
         Indication::TotalPassed, SubIndication::None},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one row's change out of the next.
        SignatureFacts facts = passing();
        c.change(facts);
        const SignatureResult result = validateSignature(facts, testPolicy(), kNow);
        // Comparing names instead of enumerators makes a failed check print readable text.
        EXPECT_EQ(nameOf(result.conclusion.indication), nameOf(c.indication)) << c.name;
        EXPECT_EQ(nameOf(result.conclusion.subIndication), nameOf(c.subIndication)) << c.name;
        // Checks both directions: a passed signature carries no errors, and any other verdict must
        // give at least one.
        EXPECT_EQ(result.conclusion.errors.empty(), c.indication == Indication::TotalPassed)
            << c.name;
    }
}

// Starts from stampedThenExpired, so the unchanged first row already shows a time-stamp lifting an
// expiry. The rows then move events to either side of the time-stamp or spoil the time-stamp
// itself. A problem dated after it is lifted, one proven to precede it becomes final, and a
// time-stamp that cannot be relied on proves nothing.
TEST(ValidatorTest, ASignatureTimestampProvesExistenceOrLeavesTheSignatureUndecided) {
    const Case cases[] = {
        {"an expired signer, stamped before", [](SignatureFacts&) {}, Indication::TotalPassed,
         SubIndication::None},
        {"revoked after the time-stamp",
         [](SignatureFacts& f) {
             f.chain.certificates[0].revocation.status = RevocationFacts::Status::Revoked;
             // 60 days ago is some ten months after the time-stamp, so the signature provably
             // existed before the revocation.
             f.chain.certificates[0].revocation.revokedAt = kNow - 60 * kDay;
         },
         Indication::TotalPassed, SubIndication::None},
        {"revoked before the time-stamp",
         [](SignatureFacts& f) {
             f.chain.certificates[0].revocation.status = RevocationFacts::Status::Revoked;
             // This is one day after the signer's certificate began and about 364 days before the
             // time-stamp. The signature is not shown to be older than the revocation, and the
             // verdict is TotalFailed rather than indeterminate.
             f.chain.certificates[0].revocation.revokedAt = kNow - 2 * kYear + kDay;
         },
         Indication::TotalFailed, SubIndication::Revoked},
        {"SHA-1, stamped before its end",
         [](SignatureFacts& f) {
             // The whole scene moves to 2009, because SHA-1 is accepted only until 2009-12-31. The
             // time-stamp of June 2009 precedes that end as well as the signer's expiry in 2012.
             f.chain = chain(*parseIsoTime("2012-01-01"));
             // chain() starts its certificates two, five and ten years before kNow, all later than
             // 2009, which would make them not yet valid at the time-stamp.
             for (CertificateFacts& c : f.chain.certificates) {
                 c.notBefore = *parseIsoTime("2005-01-01");
             }
             f.signatureDigest = "sha1";
             f.claimedSigningTime = parseIsoTime("2009-06-01");
             f.timestamps[0].time = parseIsoTime("2009-06-01T00:01:00Z");
             // The time-stamp's own chain also began after 2009, so it takes the moved dates too.
             f.timestamps[0].chain = f.chain;
         },
         Indication::TotalPassed, SubIndication::None},
        {"an authority not trusted",
         [](SignatureFacts& f) {
             // An unexpired signer leaves the time-stamp as the only trouble, so its reason is the
             // one reported. With the expired signer kept, as in a later row, OutOfBoundsNoPoe is
             // reported instead.
             f.chain = chain(kNow + kYear);
             f.timestamps[0].chain.anchored = false;
         },
         Indication::Indeterminate, SubIndication::NoCertificateChainFound},
        {"a time-stamp over another signature",
         [](SignatureFacts& f) {
             f.chain = chain(kNow + kYear);
             f.timestamps[0].imprintMatches = false;
         },
         Indication::Indeterminate, SubIndication::SigConstraintsFailure},
        {"an authority not trusted, the signer expired since",
         [](SignatureFacts& f) { f.timestamps[0].chain.anchored = false; },
         Indication::Indeterminate, SubIndication::OutOfBoundsNoPoe},
        {"an untrusted authority does not hide a changed document",
         [](SignatureFacts& f) {
             // An unreliable time-stamp alone leaves the verdict open, while the changed document
             // settles it as failed.
             f.timestamps[0].chain.anchored = false;
             f.references[0].intact = false;
         },
         Indication::TotalFailed, SubIndication::HashFailure},
        {"a signing time after the time-stamp",
         [](SignatureFacts& f) { f.claimedSigningTime = kNow - kDay; }, Indication::Indeterminate,
         SubIndication::TimestampOrderFailure},
        {"stamped before the signer's certificate was valid",
         [](SignatureFacts& f) { f.chain.certificates[0].notBefore = kNow - kYear + kDay; },
         Indication::TotalFailed, SubIndication::NotYetValid},
    };
    for (const Case& c : cases) {
        SignatureFacts facts = stampedThenExpired();
        c.change(facts);
        const SignatureResult result = validateSignature(facts, testPolicy(), kNow);
        EXPECT_EQ(nameOf(result.conclusion.indication), nameOf(c.indication)) << c.name;
        EXPECT_EQ(nameOf(result.conclusion.subIndication), nameOf(c.subIndication)) << c.name;
        // The time-stamp gets a result of its own even when the signature fails for another
        // reason.
        ASSERT_EQ(result.timestamps.size(), 1u);
    }
}

TEST(ValidatorTest, EveryStepIsReportedAndTheSignaturesKeepTheirOrder) {
    // A counter-signature of S1 with a changed reference. Its failure must not affect the first
    // signature, which still has to pass.
    SignatureFacts second = passing();
    second.id = "S2";
    second.parentId = "S1";
    second.references[0].intact = false;
    const ValidationResult result =
        validateSignatures({stampedThenExpired(), second}, testPolicy(), kNow);
    ASSERT_EQ(result.signatures.size(), 2u);
    EXPECT_EQ(result.validationTime, kNow);
    EXPECT_EQ(result.policyName, "test");

    const SignatureResult& first = result.signatures[0];
    EXPECT_TRUE(first.conclusion.passed());
    // The fixed indexes below need exactly six steps, so a different count must stop the test
    // before they are used.
    ASSERT_EQ(first.steps.size(), 6u);
    EXPECT_EQ(first.steps[2].first, Step::CertificateValidation);
    // At the validation time the expired certificate is undecided; the time-stamp lifts it.
    EXPECT_EQ(first.steps[2].second.subIndication, SubIndication::OutOfBoundsNoPoe);
    EXPECT_EQ(first.steps[5].first, Step::TimestampValidation);
    // The proven time is that of the time-stamp, 60 seconds later than the claimed signing time.
    EXPECT_EQ(first.bestSignatureTime, kNow - kYear + 60);
    EXPECT_TRUE(first.signatureIntact());

    const SignatureResult& counter = result.signatures[1];
    EXPECT_EQ(counter.facts.parentId, "S1");
    // signatureValueIntact is still true here, so one changed reference is enough to make the
    // whole signature not intact.
    EXPECT_FALSE(counter.signatureIntact());
    EXPECT_FALSE(counter.referencesIntact());
    EXPECT_EQ(counter.conclusion.subIndication, SubIndication::HashFailure);
}

}  // namespace
}  // namespace notar2::validation
