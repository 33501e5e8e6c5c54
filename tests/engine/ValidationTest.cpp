// validateWithOptions over signatures the engine makes with the test PKI: each situation a
// receiver meets gets its indication, every report is valid against the published schema,
// and the status string stays what verification answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "SigningTest.h"
#include "TimestampAuthority.h"
#include "XmlSchemaCheck.h"

namespace notar2::test {
namespace {

using nlohmann::json;

// The tests edit the signed form of this text by exact search, so "<total>42</total>" has to stay
// literally as it is. Its two child elements can also be signed one at a time, by the node paths
// "0;X;" and "1;X;".
constexpr const char* kDocument = "<invoice><lines>alpha</lines><total>42</total></invoice>\n";
// 365 × 24 × 3600 = 31,536,000 seconds, leap days ignored. It is precise enough here because the
// tests only need to land well inside or well outside a validity period.
constexpr long kYearSeconds = 365L * 24 * 3600;

// The structure borrows its strings: it stores the pointers it is given and copies nothing. A
// caller that passes the c_str() of a std::string must keep that string in a named variable until
// the engine call returns, which is why the tests hold URLs and times in locals. A null digest
// leaves the choice to the engine, and the first test expects that to be SHA-1.
NOTAR_OPTIONS options(const char* digest, const char* profile = nullptr,
                      const char* timestampUrl = nullptr) {
    NOTAR_OPTIONS o;
    // The whole structure is zeroed before any field is set, so each option a test does not name
    // reaches the engine as null or 0. Setting cbSize first would lose it to this call.
    std::memset(&o, 0, sizeof o);
    o.cbSize = sizeof o;
    o.digestAlgorithm = digest;
    o.profile = profile;
    o.timestampUrl = timestampUrl;
    return o;
}

// Formats a time in UTC with a closing Z, so 0 becomes 1970-01-01T00:00:00Z. The zone matters,
// because BadOptionsAreRefusedBeforeAnyWork shows that a time without one is refused. The result
// takes 20 characters and a terminator, which fits the 32-byte buffer.
std::string isoTime(std::time_t time) {
    char text[32];
    std::tm parts{};
    gmtime_r(&time, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Copies of what one validation call answered, so they stay usable after the EngineResult they
// came from is gone. A null status or report is stored as an empty string.
struct Validation {
    int code = 0;
    std::string status;
    std::string report;
};

// Fixture shared by the tests here. A test signs with sign(), may alter the returned text, passes
// it to validate() and reads the JSON report through signatures(). The test PKI, the certificate
// store and the scratch directory come from SigningTest, and a time-stamp authority under the same
// hierarchy is added for the XAdES-T cases.
class ValidationTest : public SigningTest {
  protected:
    // The base set-up has to run first, because the steps after it write to the scratch directory
    // and issue from the hierarchy, both of which belong to the base class.
    void SetUp() override {
        SigningTest::SetUp();
        document_ = scratch_.write("invoice.xml", kDocument).string();
        // The specification is built in a lambda called on the spot, so that its fields can be
        // filled before issue() receives it. RFC 3161 wants an authority's certificate to carry
        // timeStamping as its sole extended key usage, marked critical, hence both settings.
        tsaCertificate_ = hierarchy_.issue([] {
            CertificateSpec spec = named("Notar2 Test TSA");
            spec.extendedKeyUsages = {"timeStamping"};
            spec.criticalExtendedKeyUsage = true;
            return spec;
        }());
        // Held by pointer because the authority can only be built once its certificate has been
        // issued, which is later than the fixture's own construction.
        tsa_ = std::make_unique<TimestampAuthority>(tsaCertificate_,
                                                    std::vector{hierarchy_.intermediate});
    }

    // The document signed enveloped, whole or the elements `nodePaths` names; `file` names
    // another document to sign.
    std::string sign(const NOTAR_OPTIONS& o, const std::string& file = "",
                     const char* nodePaths = "X;") {
        // An empty `file` stands for the fixture's invoice. The chosen path is kept in a local so
        // that the pointer given to request() stays valid through the signing call.
        const std::string name = file.empty() ? document_ : file;
        const EngineResult result = engine_.signWithOptions(
            request(name.c_str(), SIG_TYPE_ENVELOPED, nodePaths, false), &o);
        // This is EXPECT and not ASSERT because a fatal GoogleTest assertion can only be used in a
        // function returning void. After a failure the method returns whatever document there is,
        // or "", so callers that go on to edit the text check that it is not empty first.
        EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
        return result.xml() != nullptr ? result.xml() : "";
    }

    // Writes the text to signed.xml, overwriting the one from the previous call, and validates
    // that file. The file stays behind afterwards, and the first test relies on this to run plain
    // verification on the same bytes.
    Validation validate(const std::string& xml, const char* format = "json",
                        const std::string& at = "") {
        const auto file = scratch_.write("signed.xml", xml);
        NOTAR_OPTIONS o = options(nullptr);
        o.reportFormat = format;
        // An empty `at` becomes a null pointer, leaving the validation time unset, rather than an
        // empty string the engine would have to parse as a time. The pointer stays valid because
        // `at` outlives the engine call.
        o.validationTime = at.empty() ? nullptr : at.c_str();
        const EngineResult result = engine_.validateWithOptions(makeRequest(file.c_str(), 0), &o);
        Validation v;
        v.code = result.error();
        v.status = result.status() != nullptr ? result.status() : "";
        v.report = result.xml() != nullptr ? result.xml() : "";
        // The schema check is built into the helper, so a test that asks for "xml" and ignores the
        // return value still checks something. JSON and summary reports skip it, as the schema
        // describes only the XML form.
        if (std::strcmp(format, "xml") == 0 && !v.report.empty()) {
            EXPECT_EQ(schema_.problems(v.report), "");
        }
        return v;
    }

    // For JSON reports only. An empty or malformed report makes parse() throw, and a missing
    // "signatures" member makes at() throw. GoogleTest records either as a failure of the running
    // test.
    static json signatures(const Validation& v) {
        const json report = json::parse(v.report);
        return report.at("signatures");
    }

    // Takes trust away from the whole test hierarchy. Nothing in this class puts the root back, so
    // whatever the same test validates afterwards also runs without it.
    void removeRoot() { std::filesystem::remove(store_.root() / "ROOT" / "root.pem"); }

    std::string document_;
    TestCertificate tsaCertificate_;
    std::unique_ptr<TimestampAuthority> tsa_;
    XmlSchemaCheck schema_{std::string(NOTAR2_SCHEMA_DIR) + "/1910202xmlSchema.xsd"};
};

// Signs the invoice twice, once with SHA-256 and once with the default digest, then validates four
// situations. Each is checked for its indication, for agreement with plain verification, and once
// more as XML against the schema.
TEST_F(ValidationTest, EachSituationGetsItsIndication) {
    const std::string sha256 = sign(options("sha256"));
    const std::string sha1 = sign(options(nullptr));
    ASSERT_FALSE(sha256.empty());
    // Only signed content changes and the signature value stays untouched, so the digest in the
    // reference no longer matches. That is what separates HASH_FAILURE from other ways to fail.
    std::string changed = replaced(sha256, "<total>42</total>", "<total>4200</total>");

    struct Case {
        const char* name;
        std::string xml;
        // Run just before the case is validated. A null entry gives an empty std::function, which
        // tests as false and is skipped.
        std::function<void()> before;
        const char* indication;
        const char* subIndication;  // "" for null
        bool intact;
    };
    // The order matters: the last case removes the root for good, so a case added after it would
    // find no trusted chain. The SHA-1 case shows that `intact` and the indication are separate
    // answers: the signature still matches its content, yet the algorithm alone makes the result
    // INDETERMINATE.
    const Case cases[] = {
        {"a fresh SHA-256 signature", sha256, nullptr, "TOTAL-PASSED", "", true},
        {"the document changed", changed, nullptr, "TOTAL-FAILED", "HASH_FAILURE", false},
        {"the default SHA-1 signature", sha1, nullptr, "INDETERMINATE",
         "CRYPTO_CONSTRAINTS_FAILURE_NO_POE", true},
        {"the root removed", sha256, [this] { removeRoot(); }, "INDETERMINATE",
         "NO_CERTIFICATE_CHAIN_FOUND", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            c.before();
        }
        const Validation v = validate(c.xml);
        const json all = signatures(v);
        // Fatal, because the next line takes element 0, which does not exist in an empty array.
        ASSERT_EQ(all.size(), 1u) << v.report;
        const json& s = all[0];
        EXPECT_EQ(s.at("indication"), c.indication) << v.report;
        if (c.subIndication[0] == '\0') {
            EXPECT_TRUE(s.at("subIndication").is_null()) << v.report;
        } else {
            EXPECT_EQ(s.at("subIndication"), c.subIndication) << v.report;
        }
        EXPECT_EQ(s.at("signatureIntact"), c.intact);
        EXPECT_EQ(s.at("level"), "XMLDSig");
        EXPECT_EQ(s.at("scope").at(0).at("type"), "FULL");
        // sign() was called with its default node path "X;", so the one reference covers the
        // document as a whole and not a single element.
        EXPECT_EQ(s.at("scope").at(0).at("what"), "the whole document");
        // The status and code are verification's own.
        const EngineResult verified =
            engine_.verify(makeRequest((scratch_.path() / "signed.xml").c_str(), 0));
        // verify() has just read the signed.xml that validate() left in the scratch directory, so
        // both answers concern the same bytes. A null status is turned into "" here because
        // validate() does the same.
        EXPECT_EQ(v.status, verified.status() != nullptr ? verified.status() : "");
        EXPECT_EQ(v.code, verified.error());
        // The result is dropped on purpose: the call is made for the schema check inside
        // validate().
        validate(c.xml, "xml");
    }
}

// Looks at the same signer two years ahead, with and without a time-stamp, and then at a
// time-stamp whose authority is not trusted.
TEST_F(ValidationTest, TimeStampsProveExistenceOrLeaveTheSignatureUndecided) {
    // Kept in a local because the options below hold only a pointer to its characters.
    const std::string url = tsa_->url();
    const NOTAR_OPTIONS t = options("sha256", "xades-t", url.c_str());
    const std::string stamped = sign(t);
    ASSERT_FALSE(stamped.empty());

    // Two years on, the signer's certificate has expired; the time-stamp proves it was valid.
    const std::string later = isoTime(std::time(nullptr) + 2 * kYearSeconds);
    // The validation time is two years, 2 × 31,536,000 seconds, after the present, while signature
    // and time-stamp were made just now. Only the time-stamp can place the signature inside the
    // certificate's lifetime.
    Validation v = validate(stamped, "json", later);
    json s = signatures(v).at(0);
    EXPECT_EQ(s.at("indication"), "TOTAL-PASSED") << v.report;
    EXPECT_EQ(s.at("level"), "XAdES-B-T");
    EXPECT_EQ(s.at("timestamps").at(0).at("indication"), "TOTAL-PASSED");
    validate(stamped, "xml", later);

    // The same, without the time-stamp's proof: the certificate has expired.
    const std::string bare = sign(options("sha256", "xades-b"));
    // Same signer and same later time, but level B carries no time-stamp. Nothing shows that the
    // signature existed before the certificate ran out, so the answer is undecided rather than
    // failed.
    v = validate(bare, "json", later);
    s = signatures(v).at(0);
    EXPECT_EQ(s.at("indication"), "INDETERMINATE") << v.report;
    EXPECT_EQ(s.at("subIndication"), "OUT_OF_BOUNDS_NO_POE");

    // An authority the store does not trust leaves the signature undecided, never forged.
    CertificateSpec rootSpec = validFor(named("Foreign Root CA"), -24 * 3600, 10 * kYearSeconds);
    // The root is valid from a day ago to ten years ahead, so its dates play no part in the
    // outcome and only trust is in question.
    rootSpec.isCA = true;
    const TestCertificate foreignRoot = makeCertificate(rootSpec);
    CertificateSpec spec = named("Foreign TSA");
    // A pointer to the root, not a copy, so foreignRoot has to live until makeCertificate has used
    // this specification.
    spec.issuer = &foreignRoot;
    spec.extendedKeyUsages = {"timeStamping"};
    spec.criticalExtendedKeyUsage = true;
    const TimestampAuthority foreign(makeCertificate(spec));
    // The foreign root is trusted while the document is signed and stamped, and is taken out again
    // before validation. The time-stamp is thus obtained in the ordinary way, and only the
    // validation meets an authority it does not know.
    const auto trusted = store_.addToRoot(foreignRoot, "foreign-root");
    const std::string foreignUrl = foreign.url();
    const NOTAR_OPTIONS f = options("sha256", "xades-t", foreignUrl.c_str());
    const std::string foreignStamped = sign(f);
    ASSERT_FALSE(foreignStamped.empty());
    std::filesystem::remove(trusted);
    v = validate(foreignStamped);
    s = signatures(v).at(0);
    EXPECT_EQ(s.at("indication"), "INDETERMINATE") << v.report;
    EXPECT_EQ(s.at("signatureIntact"), true);
    EXPECT_EQ(s.at("timestamps").at(0).at("indication"), "INDETERMINATE");
    // The status string reads the same as for a good signature, since content, value and signer
    // are all in order. The undecided time-stamp shows only in the code, -63.
    EXPECT_EQ(v.status, "111X");
    EXPECT_EQ(v.code, -63);
}

TEST_F(ValidationTest, EverySignatureOfADocumentIsReported) {
    // Each signs one element, so that the second leaves what the first covers as it was.
    const std::string once = sign(options("sha256"), "", "0;X;");
    // The signed text has to become a file of its own, because sign() takes its input by path.
    const auto first = scratch_.write("once.xml", once).string();
    // The second signature uses another profile on purpose: the differing levels show below which
    // report entry belongs to which signature, and that they come in document order.
    const std::string twice = sign(options("sha256", "xades-b"), first, "1;X;");
    ASSERT_FALSE(twice.empty());
    const Validation v = validate(twice);
    const json all = signatures(v);
    ASSERT_EQ(all.size(), 2u) << v.report;
    EXPECT_EQ(all[0].at("level"), "XMLDSig");
    EXPECT_EQ(all[1].at("level"), "XAdES-B-B");
    for (const json& s : all) {
        EXPECT_EQ(s.at("indication"), "TOTAL-PASSED") << v.report;
    }
    const Validation xml = validate(twice, "xml");
    // The first and last occurrence differ only if the element appears at least twice. If it were
    // absent, both searches would return npos, the values would be equal and the check would fail.
    EXPECT_NE(xml.report.find("<SignatureValidationReport>"),
              xml.report.rfind("<SignatureValidationReport>"));
    EXPECT_NE(validate(twice, "summary").report.find("TOTAL-PASSED"), std::string::npos);
}

// Documents changed after signing so that a reader might show content the signer did not
// sign: each gets the indication its change deserves, and the scope names exactly what was
// signed, flagged where it was found elsewhere than the signature put it.
TEST_F(ValidationTest, WrappedContentIsToldApart) {
    // The content is 11 bytes with its newline, the size the scope is checked for at the end of
    // the test.
    const auto notes = scratch_.write("notes.txt", "pay 10 EUR\n").string();
    const NOTAR_OPTIONS plain = options("sha256");
    const EngineResult carried = engine_.signWithOptions(
        request(notes.c_str(), SIG_TYPE_ENVELOPING, nullptr, false), &plain);
    ASSERT_EQ(carried.error(), 1) << engine_.errorMessage();
    const std::string xml = carried.xml();
    const std::size_t objectAt = xml.find("<Object ");
    // 9 is the length of "</Object>", so the cut includes the closing tag and `object` is a
    // complete element that can be moved or repeated as text.
    const std::size_t objectEnd = xml.find("</Object>", objectAt) + 9;
    ASSERT_NE(objectAt, std::string::npos) << xml;
    const std::string object = xml.substr(objectAt, objectEnd - objectAt);
    // It has no Id, so a reference by Id cannot point to it.
    const std::string other =
        "<Object Encoding=\"Base64\" MimeType=\"text/plain\">"
        "cGF5IDEwMDAwIEVVUgo=</Object>";  // "pay 10000 EUR"
    std::string otherWithSameId = object;
    // Swaps only the text between the end of the start tag and the closing tag, so the attributes,
    // the Id among them, stay. For <Object Id="a">XY</Object> the first '>' is at 14 and the
    // closing tag at 17: the replacement starts at 15 and covers 17 - 14 - 1 = 2 characters.
    otherWithSameId.replace(otherWithSameId.find('>') + 1,
                            otherWithSameId.find("</Object>") - otherWithSameId.find('>') - 1,
                            "cGF5IDEwMDAwIEVVUgo=");

    const NOTAR_OPTIONS b = options("sha256", "xades-b");
    const std::string xades = sign(b);
    ASSERT_FALSE(xades.empty());
    const std::size_t qualifying = xades.find("<xades:QualifyingProperties");
    // The Target value is copied out of the real properties, 8 being the length of Target=" with
    // its quote. The forged block therefore claims to belong to this very signature, although it
    // was added after signing and nothing in SignedInfo covers it.
    const std::string fakeProperties =
        "<ds:Object><xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" "
        "Target=\"" +
        xades.substr(xades.find("Target=\"") + 8,
                     xades.find('"', xades.find("Target=\"") + 8) - xades.find("Target=\"") - 8) +
        "\"><xades:SignedProperties Id=\"fake\"/></xades:QualifyingProperties></ds:Object>";
    std::string fakeFirst = xades;
    // rfind, searching back from the real properties, finds the start of the ds:Object that holds
    // them. Inserting there puts the forged block first in document order, where code that takes
    // the first properties it meets would pick it up.
    fakeFirst.insert(xades.rfind("<ds:Object", qualifying), fakeProperties);

    struct Case {
        const char* name;
        std::string xml;
        const char* indication;
        const char* subIndication;
        bool flagged;  // the scope says the signed content stands elsewhere
    };
    // The moved Object still passes because a reference finds its target by Id and the content is
    // unchanged; the flag is what tells the reader. Two elements with the same Id leave it open
    // which one was signed, so that case fails on format even though the right one is present.
    const Case cases[] = {
        {"the signed Object moved into a wrapper, another in its place",
         replaced(xml, object, other + "<ds:Object><Wrapper>" + object + "</Wrapper></ds:Object>"),
         "TOTAL-PASSED", "", true},
        {"a second Object with the signed Id", replaced(xml, object, object + otherWithSameId),
         "TOTAL-FAILED", "FORMAT_FAILURE", false},
        {"an unsigned Object beside the signed one", replaced(xml, object, object + other),
         "TOTAL-PASSED", "", false},
        {"an unsigned Manifest beside the signed Object",
         replaced(xml, object,
                  object +
                      "<ds:Object><ds:Manifest><ds:Reference URI=\"#elsewhere\">"
                      "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                      "<ds:DigestValue>AA==</ds:DigestValue></ds:Reference></ds:Manifest>"
                      "</ds:Object>"),
         "TOTAL-PASSED", "", false},
        {"signed properties that are not this signature's", fakeFirst, "TOTAL-FAILED",
         "FORMAT_FAILURE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A replacement that matched nothing would hand back the signed file as it was, and the
        // case would then test no tampering.
        ASSERT_NE(c.xml, xml);
        const Validation v = validate(c.xml);
        const json s = signatures(v).at(0);
        EXPECT_EQ(s.at("indication"), c.indication) << v.report;
        if (c.subIndication[0] == '\0') {
            EXPECT_TRUE(s.at("subIndication").is_null()) << v.report;
        } else {
            EXPECT_EQ(s.at("subIndication"), c.subIndication) << v.report;
        }
        // The scope is only examined for signatures that passed.
        if (std::string(c.indication) != "TOTAL-PASSED") {
            continue;
        }
        // Exactly the signed content: one reference, the carried file's, never the other.
        ASSERT_EQ(s.at("scope").size(), 1u) << v.report;
        const json& scope = s.at("scope")[0];
        EXPECT_EQ(scope.at("type"), "FULL") << v.report;
        EXPECT_EQ(scope.at("mimeType"), "text/plain");
        // Size tells the two contents apart: the signed "pay 10 EUR" has 11 bytes with its
        // newline, the substituted "pay 10000 EUR" has 14.
        EXPECT_EQ(scope.at("size"), 11);
        EXPECT_EQ(!scope.at("flags").empty(), c.flagged) << v.report;
    }
}

// A signer's certificate carried among the certificate values instead of in KeyInfo is found
// by what the signed properties name, in verification and validation alike.
TEST_F(ValidationTest, TheSignerMayBeAmongTheCertificateValues) {
    std::string xml = sign(options("sha256", "xades-b"));
    const std::size_t keyInfo = xml.find("<ds:KeyInfo>");
    // 13 is the length of "</ds:KeyInfo>", so the erase below removes the closing tag as well.
    const std::size_t keyInfoEnd = xml.find("</ds:KeyInfo>") + 13;
    ASSERT_NE(keyInfo, std::string::npos);
    // 20 is the length of "<ds:X509Certificate>", which leaves the position on the first character
    // of the Base64 text.
    const std::size_t certificate = xml.find("<ds:X509Certificate>", keyInfo) + 20;
    const std::string der =
        xml.substr(certificate, xml.find("</ds:X509Certificate>", certificate) - certificate);
    // The certificate text must be copied out before this point, since erasing KeyInfo removes it
    // and shifts the positions found above. The signature still verifies afterwards because
    // KeyInfo is not among the signed parts.
    xml.erase(keyInfo, keyInfoEnd - keyInfo);
    const std::string signedEnd = "</xades:SignedProperties>";
    // Unsigned properties follow the signed ones as a sibling, outside what the signature's
    // digests cover, so adding them after signing breaks nothing.
    xml = replaced(xml, signedEnd,
                   signedEnd +
                       "<xades:UnsignedProperties><xades:UnsignedSignatureProperties>"
                       "<xades:CertificateValues><xades:EncapsulatedX509Certificate>" +
                       der +
                       "</xades:EncapsulatedX509Certificate></xades:CertificateValues>"
                       "</xades:UnsignedSignatureProperties></xades:UnsignedProperties>");
    const Validation v = validate(xml);
    EXPECT_EQ(v.code, 1) << engine_.errorMessage();
    EXPECT_EQ(v.status, "111X");
    const json s = signatures(v).at(0);
    EXPECT_EQ(s.at("indication"), "TOTAL-PASSED") << v.report;
    // The certificate values alone lift the level from B-B, although the signature has no
    // time-stamp.
    EXPECT_EQ(s.at("level"), "XAdES-B-LT");
}

// The level each signature's properties put it at, whether or not their data is used yet.
TEST_F(ValidationTest, LevelsAreRecognisedByTheirProperties) {
    const std::string xades = sign(options("sha256", "xades-b"));
    ASSERT_FALSE(xades.empty());
    const std::string signedEnd = "</xades:SignedProperties>";
    ASSERT_NE(xades.find(signedEnd), std::string::npos);
    // Puts the given elements right after the signed properties, where unsigned properties belong.
    // The elements can be empty, because the level depends on which are present and not on what
    // they hold.
    const auto withUnsigned = [&](const std::string& properties) {
        return replaced(
            xades, signedEnd,
            signedEnd + "<xades:UnsignedProperties><xades:UnsignedSignatureProperties>" +
                properties + "</xades:UnsignedSignatureProperties></xades:UnsignedProperties>");
    };
    // Declares its own namespace prefix, as the element belongs to a later XAdES namespace than
    // the rest of the properties.
    const std::string archive =
        "<xades141:ArchiveTimeStamp xmlns:xades141=\"http://uri.etsi.org/01903/v1.4.1#\"/>";
    // References to certificates choose the older names: values with an archive time-stamp give
    // XAdES-B-LTA, but XAdES-A once CompleteCertificateRefs is there too. The last case renames
    // SigningTime, and without it the level is XAdES-BES instead of XAdES-B-B.
    const struct {
        std::string xml;
        const char* level;
    } cases[] = {
        {xades, "XAdES-B-B"},
        {withUnsigned("<xades:CertificateValues/><xades:RevocationValues/>"), "XAdES-B-LT"},
        {withUnsigned("<xades:CertificateValues/>" + archive), "XAdES-B-LTA"},
        {withUnsigned("<xades:CompleteCertificateRefs/>"), "XAdES-C"},
        {withUnsigned("<xades:CompleteCertificateRefs/><xades:SigAndRefsTimeStamp/>"), "XAdES-X"},
        {withUnsigned("<xades:CompleteCertificateRefs/><xades:CertificateValues/>"), "XAdES-XL"},
        {withUnsigned("<xades:CompleteCertificateRefs/><xades:CertificateValues/>" + archive),
         "XAdES-A"},
        {replaced(replaced(xades, "<xades:SigningTime>", "<xades:Note>"), "</xades:SigningTime>",
                  "</xades:Note>"),
         "XAdES-BES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const Validation v = validate(c.xml);
        const json s = signatures(v).at(0);
        // Only the level is compared. Renaming SigningTime alters signed data, so that signature
        // no longer matches, and its level is still expected to be recognised.
        EXPECT_EQ(s.at("level"), c.level) << v.report;
    }
}

TEST_F(ValidationTest, BadOptionsAreRefusedBeforeAnyWork) {
    // The signature itself is good, so a refusal can only come from the options.
    const auto file = scratch_.write("signed.xml", sign(options("sha256")));
    // Well-formed JSON with a value that is no date, so the policy is refused for its meaning and
    // not for its syntax.
    const auto policy = scratch_.write("policy.json", "{\"digests\": {\"sha1\": \"soon\"}}");
    struct Case {
        const char* name;
        const char* format;
        const char* at;
        const char* policyFile;
        const char* message;
    };
    // Named because the case table keeps only a pointer to the characters.
    const std::string policyPath = policy.string();
    const Case cases[] = {
        {"unknown format", "pdf", nullptr, nullptr, "Unknown report format"},
        {"time without zone", "json", "2026-12-18T09:30:00", nullptr, "is not a time"},
        {"bad policy", "json", nullptr, policyPath.c_str(), "must be a date"},
        {"absent policy", "json", nullptr, "/nonexistent/policy.json", "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NOTAR_OPTIONS o = options(nullptr);
        o.reportFormat = c.format;
        o.validationTime = c.at;
        o.policyFile = c.policyFile;
        const EngineResult result = engine_.validateWithOptions(makeRequest(file.c_str(), 0), &o);
        // All four refusals share one code, so the message is what tells them apart. The null
        // report and status show that no partial answer is given.
        EXPECT_EQ(result.error(), -48);
        EXPECT_EQ(result.xml(), nullptr);
        EXPECT_EQ(result.status(), nullptr);
        EXPECT_NE(engine_.errorMessage().find(c.message), std::string::npos)
            << engine_.errorMessage();
    }
}

}  // namespace
}  // namespace notar2::test
