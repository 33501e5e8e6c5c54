/*
 * Builds validation results from hand-made facts. Small builders give certificates, chains,
 * references, signatures and time-stamps in which nothing is wrong; a case takes such facts,
 * alters the few fields it is about, and has them validated under one fixed policy and clock. The
 * list of cases is built on first use and then shared by const reference, while withParents
 * validates a new set on each call. The tests compare exact times, ids and names, so a changed
 * default here changes what several of them expect.
 */
#include "ReportCases.h"

#include <functional>
#include <stdexcept>

#include "validation/Validator.h"

namespace notar2::reports::test {

using namespace validation;

// A hex escape runs on for as long as hex digits follow. Here each is followed by something else,
// such as the r after \xbc, so keep that in mind when changing the text.
const char* const kHostileSubject =
    "CN=A&B <Ltd> \"Q\" 'x'\x01 Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac";
const char* const kHostileMessage = "The signed </Value> & \"quoted\" \x1b[31m property\xff.";

namespace {

const UtcSeconds kNow = *parseIsoTime("2026-12-18T09:30:00Z");
const UtcSeconds kDay = 86400;
// 365 days flat. No leap day falls between December 2024 and December 2027, so certificates run
// from 2024-12-18 to 2027-12-18, both at 09:30:00Z, and the JSON test expects that end.
const UtcSeconds kYear = 365 * kDay;

// Lists the digest and key size the builders below use, so that unaltered facts pass. A case with
// another algorithm may need an entry here.
ValidationPolicy testPolicy() {
    ValidationPolicy policy;
    policy.name = "test";
    policy.digests = {{"sha256", std::nullopt}};
    policy.keys = {{"rsa", {{2048, std::nullopt}}}};
    return policy;
}

CertificateFacts certificate(const std::string& subject, const std::string& issuer) {
    CertificateFacts c;
    c.id = "C-" + subject;
    // Not a whole certificate, just four bytes and the subject, which gives each holder content of
    // its own. The subject is appended at run time, so a name starting with a hex digit, like
    // Countersigner, cannot run into the escape before it.
    c.der = "\x30\x82\x01\x0a" + subject;
    c.subject = "CN=" + subject;
    c.issuer = "CN=" + issuer;
    c.serialNumber = "01af";
    c.notBefore = kNow - 2 * kYear;
    c.notAfter = kNow + kYear;
    c.keyAlgorithm = "rsa";
    c.keyBits = 2048;
    c.signatureDigest = "sha256";
    c.revocation.status = RevocationFacts::Status::Good;
    return c;
}

// The holder comes first and the root last. The intermediate and root are the same in every chain,
// ids included, which lets a test see whether a report lists them once.
ChainFacts chain(const std::string& holder) {
    ChainFacts chain;
    chain.anchored = true;
    chain.certificates = {certificate(holder, "Intermediate"), certificate("Intermediate", "Root"),
                          certificate("Root", "Root")};
    chain.certificates[2].trustAnchor = true;
    // Back to the default, undoing the Good that certificate() sets: the root is trusted as the
    // anchor and has no revocation status to report.
    chain.certificates[2].revocation = {};
    return chain;
}

ReferenceFacts reference(ScopeType type, const std::string& what, const std::string& uri) {
    ReferenceFacts r;
    r.uri = uri;
    r.digestAlgorithm = "sha256";
    r.intact = true;
    r.scope.type = type;
    r.scope.what = what;
    // The id comes from the scope type's number, so it differs between types but repeats for two
    // references of the same type.
    r.scope.referenceId = "R-" + std::to_string(static_cast<int>(type));
    return r;
}

// An XAdES-B-B signature over a whole document and its signed properties, all intact.
SignatureFacts passing(const std::string& id) {
    SignatureFacts f;
    f.id = id;
    f.path = "/Invoice/ds:Signature[1]";
    f.level = SignatureLevel::XadesBB;
    f.signatureAlgorithm = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    f.signatureDigest = "sha256";
    f.keyAlgorithm = "rsa";
    f.keyBits = 2048;
    f.cryptographyChecked = true;
    f.signatureValueIntact = true;
    // An empty URI means the whole document in XML signatures; the second one points to an id,
    // "#S1-props" for S1. Cases below rely on this order when they alter references[0] or drop the
    // last.
    f.references = {
        reference(ScopeType::Full, "the whole document", ""),
        reference(ScopeType::SignedProperties, "signed properties", "#" + id + "-props")};
    f.signingCertificateFound = true;
    f.chain = chain("Signer");
    f.claimedSigningTime = kNow - kDay;
    f.dataObjectFormats = {"text/xml"};
    return f;
}

// The id is the same for each time-stamp, so a result with two of them makes a writer that needs
// unique ids tell them apart.
TimestampFacts signatureTimestamp(UtcSeconds time) {
    TimestampFacts t;
    t.id = "T1";
    t.time = time;
    t.readable = true;
    t.imprintMatches = true;
    t.signatureValid = true;
    t.digestAlgorithm = "sha256";
    t.authority = "CN=TSA";
    t.chain = chain("TSA");
    return t;
}

ValidationResult validated(std::vector<SignatureFacts> facts) {
    return validateSignatures(std::move(facts), testPolicy(), kNow);
}

std::vector<ReportCase> makeCases() {
    std::vector<ReportCase> cases;
    const auto add = [&](std::string name, std::vector<SignatureFacts> facts) {
        cases.push_back({std::move(name), validated(std::move(facts))});
    };

    add("passing", {passing("S1")});

    SignatureFacts changed = passing("S1");
    // Only the reference is damaged; signatureValueIntact stays true.
    changed.references[0].intact = false;
    changed.references[0].problem = "The digest of the document does not match.";
    add("hash failure", {changed});

    // A plain XMLDSig signature has no signed properties, so their reference goes, and with it the
    // claimed time and the data formats. The last pop_back takes the root off the chain, leaving
    // the holder and the intermediate.
    SignatureFacts unanchored = passing("S1");
    unanchored.level = SignatureLevel::XmlDsig;
    unanchored.claimedSigningTime.reset();
    unanchored.dataObjectFormats.clear();
    unanchored.references.pop_back();
    unanchored.chain.anchored = false;
    unanchored.chain.certificates.pop_back();
    add("no chain", {unanchored});

    // A B-T signature stamped a minute after signing, counter-signed by another signer, whose
    // counter-signature shares the intermediate and root and has a time-stamp named alike.
    SignatureFacts stamped = passing("S1");
    stamped.level = SignatureLevel::XadesBT;
    // Five seconds after the claimed time: 09:30:00 on 2026-12-17 gives 09:30:05. The claimed time
    // is dereferenced, so passing() has to have set it.
    stamped.timestamps = {signatureTimestamp(*stamped.claimedSigningTime + 5)};
    SignatureFacts counter = passing("S2");
    counter.parentId = "S1";
    counter.path = "/Invoice/ds:Signature[1]/ds:Object/CounterSignature/ds:Signature";
    counter.chain = chain("Countersigner");
    counter.references = {reference(ScopeType::Partial, "the signature value of S1", "#S1-value")};
    // A minute before validation, 2026-12-18T09:29:00Z, and so a day later than the parent's
    // time-stamp.
    counter.timestamps = {signatureTimestamp(kNow - 60)};
    add("time-stamped with a counter-signature", {stamped, counter});

    // Copied after the time-stamp was added, since that is the part to spoil. An unreadable
    // time-stamp has no time either.
    SignatureFacts unreadable = stamped;
    unreadable.timestamps[0].readable = false;
    unreadable.timestamps[0].time.reset();
    add("unreadable time-stamp", {unreadable});

    SignatureFacts hmac = passing("S1");
    hmac.level = SignatureLevel::XmlDsig;
    hmac.hmac = true;
    hmac.keyAlgorithm = "hmac";
    hmac.signatureAlgorithm = "http://www.w3.org/2001/04/xmldsig-more#hmac-sha256";
    hmac.signingCertificateFound = false;
    // A shared secret names no signer, so there is no certificate and no chain.
    hmac.chain = {};
    hmac.claimedSigningTime.reset();
    hmac.references.pop_back();
    add("HMAC", {hmac});

    SignatureFacts hostile = passing("S 1<&>\"");
    hostile.path = "/a[@b=\"<&>\"]";
    hostile.chain.certificates[0].subject = kHostileSubject;
    hostile.chain.certificates[0].id = "1 & 2";
    hostile.acceptanceProblems = {kHostileMessage};
    hostile.dataObjectFormats = {"text/<&>"};
    // Not a valid URI: it has a raw space, a character beyond ASCII and a % without two hex digits
    // after it.
    hostile.references[0].uri = "file name \xc3\xa4.xml#%zz";
    hostile.references[0].scope.what = kHostileMessage;
    hostile.references[0].scope.flags = {kHostileMessage};
    add("hostile text", {hostile});
    return cases;
}

}  // namespace

const std::vector<ReportCase>& reportCases() {
    // Built inside the function so that the first call makes it, by which time a test is running
    // and kNow has its value.
    static const std::vector<ReportCase> cases = makeCases();
    return cases;
}

ValidationResult withParents(const std::vector<std::string>& parentIds) {
    std::vector<SignatureFacts> facts;
    for (const std::string& parentId : parentIds) {
        // The size is read before the new entry is added, so the first signature is S1. Parent ids
        // are passed on as given, which lets callers ask for loops, unknown parents and a
        // signature that names itself.
        facts.push_back(passing("S" + std::to_string(facts.size() + 1)));
        facts.back().parentId = parentId;
    }
    return validated(std::move(facts));
}

const ValidationResult& reportCase(const std::string& name) {
    for (const ReportCase& c : reportCases()) {
        if (c.name == name) {
            return c.result;
        }
    }
    // Throwing makes a mistyped case name fail the test that uses it.
    throw std::invalid_argument("no report case " + name);
}

}  // namespace notar2::reports::test
