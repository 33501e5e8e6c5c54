// Signing through `signWithOptions`: the digest option chooses the digest of every reference
// and the signature method that goes with the key, the scheme option RSASSA-PSS for an RSA
// key, and elliptic-curve keys sign there.  Every
// signature is checked by an independent verifier and by the engine, and must fail in both
// once one byte of what it signs changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "SigningTest.h"
#include "httpd/CrlServer.h"

namespace notar2::test {
namespace {

// The enveloped case leans on this text: idElementsFor names the element "a" and tamper searches
// for ">alpha<", so a change here must be made in both.
constexpr const char* kDocument = "<root><a>alpha</a><b>beta</b></root>\n";
// Differs from what tamper writes over the detached file only in the case of its first letter, so
// the length stays the same and exactly one byte changes.
constexpr const char* kNotes = "notes to be signed\n";

// Rsa needs no preparation in the tests, which then sign with the signer the base fixture set up.
// Hmac makes the request carry a password, and the two curves replace the signer through
// chooseEllipticSigner.
enum class Key { Rsa, Hmac, P256, P384 };

// What is signed, and how one byte of it is changed afterwards.
enum class Request {
    EnvelopingFile,  // Base64 in an Object: a character of it changes
    EnvelopedXml,    // elements of a document: a character of their text changes
    DetachedFile,    // a file beside the signature: the file changes
    SeveralFiles,    // two files carried in Objects
    Url,             // a resource on a loopback server: what the server hands out changes
};

struct OptionsCase {
    const char* name;
    Key key;
    // Handed to the engine as written, so the "SHA256" row also checks that case is ignored. Null
    // leaves the option unset, and the row that does so expects SHA-1.
    const char* digest;
    Request request;
    const char* signatureMethod;   // fragment of the SignatureMethod URI
    const char* digestMethod;      // fragment of every DigestMethod URI
    const char* scheme = nullptr;  // signatureScheme
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionsCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

// A row that leaves out the last field gets a null scheme. The two expected fragments include the
// "#" and what stands before it, because the digests sit in different namespaces: SHA-256 and
// SHA-512 under xmlenc, SHA-384 under xmldsig-more, SHA-1 under xmldsig.
const OptionsCase kCases[] = {
    {"rsa sha1", Key::Rsa, "sha1", Request::EnvelopingFile, "xmldsig#rsa-sha1", "xmldsig#sha1"},
    {"rsa sha256", Key::Rsa, "sha256", Request::EnvelopingFile, "xmldsig-more#rsa-sha256",
     "xmlenc#sha256"},
    {"rsa sha384", Key::Rsa, "sha384", Request::EnvelopingFile, "xmldsig-more#rsa-sha384",
     "xmldsig-more#sha384"},
    {"rsa sha512", Key::Rsa, "sha512", Request::EnvelopingFile, "xmldsig-more#rsa-sha512",
     "xmlenc#sha512"},
    {"ec p256 sha256", Key::P256, "sha256", Request::EnvelopingFile, "xmldsig-more#ecdsa-sha256",
     "xmlenc#sha256"},
    {"ec p384 sha384", Key::P384, "sha384", Request::EnvelopedXml, "xmldsig-more#ecdsa-sha384",
     "xmldsig-more#sha384"},
    {"hmac sha256", Key::Hmac, "sha256", Request::EnvelopingFile, "xmldsig-more#hmac-sha256",
     "xmlenc#sha256"},
    {"hmac sha512", Key::Hmac, "sha512", Request::EnvelopingFile, "xmldsig-more#hmac-sha512",
     "xmlenc#sha512"},
    {"enveloped xml sha256", Key::Rsa, "sha256", Request::EnvelopedXml, "xmldsig-more#rsa-sha256",
     "xmlenc#sha256"},
    {"detached file sha256", Key::Rsa, "sha256", Request::DetachedFile, "xmldsig-more#rsa-sha256",
     "xmlenc#sha256"},
    {"several files sha256", Key::Hmac, "sha256", Request::SeveralFiles, "xmldsig-more#hmac-sha256",
     "xmlenc#sha256"},
    {"url sha256", Key::Rsa, "SHA256", Request::Url, "xmldsig-more#rsa-sha256", "xmlenc#sha256"},
    {"rsa pkcs1 named", Key::Rsa, "sha256", Request::EnvelopingFile, "xmldsig-more#rsa-sha256",
     "xmlenc#sha256", "PKCS1"},
    {"rsa pss sha256", Key::Rsa, "sha256", Request::EnvelopingFile,
     "2007/05/xmldsig-more#sha256-rsa-MGF1", "xmlenc#sha256", "pss"},
    {"rsa pss sha384 enveloped", Key::Rsa, "sha384", Request::EnvelopedXml,
     "2007/05/xmldsig-more#sha384-rsa-MGF1", "xmldsig-more#sha384", "PSS"},
    {"rsa pss sha512", Key::Rsa, "sha512", Request::EnvelopingFile,
     "2007/05/xmldsig-more#sha512-rsa-MGF1", "xmlenc#sha512", "pss"},
    {"rsa pss sha1", Key::Rsa, nullptr, Request::EnvelopedXml, "2007/05/xmldsig-more#sha1-rsa-MGF1",
     "xmldsig#sha1", "pss"},
};

// Clearing the whole record first leaves each option not set here at zero or null. The record
// keeps the two pointers as given, so the strings must outlive its use; the callers pass literals
// or fields of static rows.
NOTAR_OPTIONS optionsFor(const char* digest, const char* scheme = nullptr) {
    NOTAR_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.cbSize = sizeof options;
    options.digestAlgorithm = digest;
    options.signatureScheme = scheme;
    return options;
}

// The comparison is exact: a null scheme and "PKCS1" give false, and other spellings, "pkcs1"
// included, give true. A new row for the older padding has to use the capitals.
bool isPss(const char* scheme) { return scheme != nullptr && std::strcmp(scheme, "PKCS1") != 0; }

// A text search, not a parse: it sees an element only when it has the ds prefix and Algorithm is
// its first attribute, after a single space. An element written otherwise is left out of the
// result, which is why the callers check how many values came back.
std::vector<std::string> attributeValues(const std::string& xml, const std::string& element) {
    std::vector<std::string> values;
    const std::string start = "<ds:" + element + " Algorithm=\"";
    for (auto at = xml.find(start); at != std::string::npos; at = xml.find(start, at + 1)) {
        const auto from = at + start.size();
        values.push_back(xml.substr(from, xml.find('"', from) - from));
    }
    return values;
}

class SigningOptionsTest : public SigningTest {
  protected:
    void SetUp() override {
        SigningTest::SetUp();
        document_ = scratch_.write("order.xml", kDocument).string();
        notes_ = scratch_.write("notes.txt", kNotes).string();
        second_ = scratch_.write("second.txt", "a second file\n").string();
        // A semicolon between two paths makes one request for both files.
        several_ = notes_ + ";" + second_;
        server_.serve("/report.txt", bytes("a report on the web\n"));
        url_ = server_.url("/report.txt");
    }

    static std::vector<unsigned char> bytes(const std::string& text) {
        return {text.begin(), text.end()};
    }

    // The parameter hides the inherited function of the same name, hence this->request. The paths
    // come from members of the fixture, not from temporaries, so the pointers stay good while the
    // test runs.
    NOTAR_PROP requestFor(Request request, bool hmac) const {
        switch (request) {
            case Request::EnvelopingFile:
                return this->request(notes_.c_str(), SIG_TYPE_ENVELOPING, nullptr, hmac);
            case Request::EnvelopedXml:
                return this->request(document_.c_str(), SIG_TYPE_ENVELOPED, "0;X;", hmac);
            case Request::DetachedFile:
                return this->request(notes_.c_str(), SIG_TYPE_DETACHED, nullptr, hmac);
            case Request::SeveralFiles:
                return this->request(several_.c_str(), SIG_TYPE_ENVELOPING, nullptr, hmac);
            case Request::Url:
                // Leaves the switch for the return below it, so that control cannot run off the
                // end of the function. With no default label, a compiler can warn when a new
                // Request is not handled.
                break;
        }
        return this->request(url_.c_str(), SIG_TYPE_DETACHED, nullptr, hmac);
    }

    // xmlsec1 has no RSASSA-PSS method.
    static Verifier verifierFor(Request request, const char* scheme) {
        // The scheme is asked before the request: a PSS signature goes to the Pss verifier
        // whatever it signs.
        if (isPss(scheme)) {
            return Verifier::Pss;
        }
        return request == Request::EnvelopingFile || request == Request::SeveralFiles
                   ? Verifier::XmlsecRenamedObject
                   : Verifier::Xmlsec;
    }

    // Names the elements the independent verifier is told about as carriers of the signed content.
    // Detached requests give an empty list, since what they sign lies outside the signature
    // document.
    static std::vector<std::string> idElementsFor(Request request) {
        switch (request) {
            case Request::EnvelopingFile:
            case Request::SeveralFiles:
                return {"Object"};
            case Request::EnvelopedXml:
                return {"a"};
            default:
                return {};
        }
    }

    // Changes one byte of what `xml` signs: in the text itself, or in the file or resource
    // it refers to.  Returns the signature document to check then.
    std::string tamper(std::string xml, Request request) {
        switch (request) {
            case Request::EnvelopingFile:
            case Request::SeveralFiles: {
                // Finds the end of the first Object's start tag and steps to the first character
                // of its content; with several files only the first is changed. For notes.txt the
                // Base64 starts "bm90", and "Am90" decodes to a first byte of 2 where "n" was.
                const auto at = xml.find('>', xml.find("<Object")) + 1;
                xml[at] = xml[at] == 'A' ? 'B' : 'A';  // stays Base64, decodes differently
                break;
            }
            case Request::EnvelopedXml:
                // The match begins at ">", so one further is the first letter: "alpha" becomes
                // "Alpha".
                xml[xml.find(">alpha<") + 1] = 'A';
                break;
            case Request::DetachedFile:
                // Overwrites the file notes_ names and leaves the signature text alone. The intact
                // signature therefore has to be verified before this call, because the original
                // content is gone afterwards.
                scratch_.write("notes.txt", "Notes to be signed\n");
                break;
            case Request::Url:
                // Serves other content under the same path, so the URL in the signature stays
                // right and only the resource differs.
                server_.serve("/report.txt", bytes("A report on the web\n"));
                break;
        }
        return xml;
    }

    // Makes a signer with an elliptic-curve key the one the picker chooses.
    void chooseEllipticSigner(const char* curve) {
        const TestCertificate signer =
            hierarchy_.issue(withEllipticKey(named(std::string("EC Signer ") + curve), curve));
        store_.addToMy(signer, "ec-signer");
        // The last argument replaces a value set earlier. The variable belongs to the process, so
        // the choice also holds for later signing in the same test.
        setenv("NOTAR2_CERT", signer.thumbprintHex().c_str(), 1);
        scratch_.write("signer.pem", signer.pem());
    }

    // Returns the engine's result code, where 1 means the signature verified. The signature is
    // written to a file first because the request names a path.
    int engineVerifies(const std::string& xml, bool hmac, const char* fileName) {
        const auto file = scratch_.write(fileName, xml);
        NOTAR_PROP prop = makeRequest(file.c_str(), 0);
        // The password must match the way the document was signed; null sends the engine to the
        // certificate instead.
        prop.hmacPassword = hmac ? kPassword : nullptr;
        return engine_.verify(prop).error();
    }

    CrlServer server_;
    std::string document_, notes_, second_, several_, url_;
};

// GoogleTest does not let TEST_F and TEST_P share a suite name, so the table gets a class of its
// own over the same fixture.
class SigningOptionsCasesTest : public SigningOptionsTest,
                                public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(SigningOptionsCasesTest, SignsAndVerifies) {
    const OptionsCase& c = GetParam();
    const bool hmac = c.key == Key::Hmac;
    if (c.key == Key::P256 || c.key == Key::P384) {
        chooseEllipticSigner(c.key == Key::P256 ? "P-256" : "P-384");
    }
    const NOTAR_OPTIONS options = optionsFor(c.digest, c.scheme);
    const EngineResult result = engine_.signWithOptions(requestFor(c.request, hmac), &options);
    // Stops here on failure, because the next line builds a std::string from xml(), which must not
    // be null.
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    const std::string xml = result.xml();

    const auto methods = attributeValues(xml, "SignatureMethod");
    ASSERT_EQ(methods.size(), 1u) << xml;
    EXPECT_NE(methods[0].find(c.signatureMethod), std::string::npos) << methods[0];
    const auto digests = attributeValues(xml, "DigestMethod");
    // With no DigestMethod found, the loop below would pass without checking anything.
    ASSERT_FALSE(digests.empty()) << xml;
    for (const auto& digest : digests) {
        EXPECT_NE(digest.find(c.digestMethod), std::string::npos) << digest;
    }

    // Both checks of the intact signature come before tamper, which for detached files and URLs
    // changes the very source they read.
    const ProgramRun intact =
        verify(xml, verifierFor(c.request, c.scheme), hmac, idElementsFor(c.request));
    EXPECT_EQ(intact.exitCode, 0) << intact.output << "\n" << xml;
    EXPECT_EQ(engineVerifies(xml, hmac, "signed.xml"), 1) << engine_.errorMessage();

    const std::string changed = tamper(xml, c.request);
    // Both verifiers may refuse with whatever code they like: here the exit code just has to
    // differ from 0, and the engine's from 1.
    EXPECT_NE(verify(changed, verifierFor(c.request, c.scheme), hmac, idElementsFor(c.request),
                     "changed.xml")
                  .exitCode,
              0)
        << "a changed signature verified:\n"
        << changed;
    EXPECT_NE(engineVerifies(changed, hmac, "changed.xml"), 1);
}

// GoogleTest needs a distinct name for each row, so the row names must stay different after
// caseName has turned them into test names.
INSTANTIATE_TEST_SUITE_P(Digests, SigningOptionsCasesTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return caseName(row.param.name); });

// The same request is given to both calls, so the options alone decide between the refusal with -5
// and a signature.
TEST_F(SigningOptionsTest, EllipticCurveKeysSignOnlyThroughTheOptions) {
    chooseEllipticSigner("P-521");
    const NOTAR_PROP prop = requestFor(Request::EnvelopingFile, false);
    const EngineResult plain = engine_.sign(prop);
    EXPECT_EQ(plain.error(), -5);
    EXPECT_EQ(plain.xml(), nullptr);

    const NOTAR_OPTIONS options = optionsFor("sha512");
    const EngineResult result = engine_.signWithOptions(prop, &options);
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    const std::string xml = result.xml();
    EXPECT_NE(xml.find("xmldsig-more#ecdsa-sha512"), std::string::npos) << xml;
    // r and s of P-521 are 66 bytes each: 132 bytes are 176 Base64 characters.
    const auto value = xml.find("<ds:SignatureValue>") + std::strlen("<ds:SignatureValue>");
    std::string base64 = xml.substr(value, xml.find("</ds:SignatureValue>") - value);
    // The value may be broken into lines, and the line ends would otherwise be counted as Base64
    // characters.
    base64.erase(std::remove(base64.begin(), base64.end(), '\n'), base64.end());
    // 521 bits round up to 66 bytes. 132 divides by 3, giving 44 groups of four characters and no
    // padding.
    EXPECT_EQ(base64.size(), 176u) << base64;
    EXPECT_EQ(engineVerifies(xml, false, "signed.xml"), 1) << engine_.errorMessage();
}

// Uses a password because HMAC gives the same value for the same input, so the documents can be
// compared as whole strings. It also keeps certificates out of the test.
TEST_F(SigningOptionsTest, NullOptionsSignExactlyAsSign) {
    const NOTAR_PROP prop = requestFor(Request::EnvelopedXml, true);
    const EngineResult plain = engine_.sign(prop);
    const EngineResult withNull = engine_.signWithOptions(prop, nullptr);
    const NOTAR_OPTIONS defaults = optionsFor(nullptr);
    const EngineResult withDefaults = engine_.signWithOptions(prop, &defaults);
    ASSERT_EQ(plain.error(), 1);
    EXPECT_EQ(withNull.error(), 1);
    EXPECT_STREQ(withNull.xml(), plain.xml());
    EXPECT_STREQ(withNull.status(), plain.status());
    EXPECT_STREQ(withDefaults.xml(), plain.xml());
}

TEST_F(SigningOptionsTest, RefusesWhatItCannotReadBeforeAnyDialog) {
    // Without a password a picker would run: a refusal comes before any path, so no status
    // string is made either.
    const NOTAR_PROP prop = requestFor(Request::EnvelopingFile, false);
    struct Refusal {
        const char* name;
        // The size the record claims, which the rows set apart from the real size of the buffer.
        uint32_t cbSize;
        const char* digest;
        bool dirtyTail;  // a non-zero byte beyond the fields the engine knows
        const char* scheme = nullptr;
    };
    const Refusal refusals[] = {
        {"unknown digest", sizeof(NOTAR_OPTIONS), "md5", false},
        {"digest with a space", sizeof(NOTAR_OPTIONS), "sha256 ", false},
        {"size of nothing", 0, "sha256", false},
        {"size short of the first field", NOTAR_OPTIONS_V1_SIZE - 1, "sha256", false},
        {"longer record with unknown values", sizeof(NOTAR_OPTIONS) + 8, "sha256", true},
        {"unknown scheme", sizeof(NOTAR_OPTIONS), "sha256", false, "pss-sha256"},
        {"scheme with a space", sizeof(NOTAR_OPTIONS), "sha256", false, " pss"},
        {"record cut inside the scheme", NOTAR_OPTIONS_V3_SIZE + 4, "sha256", false},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // The tail begins where the options end, so a claimed size of eight bytes more is still
        // backed by memory of this record.
        struct {
            NOTAR_OPTIONS options;
            unsigned char tail[8];
        } record;
        std::memset(&record, 0, sizeof record);
        record.options = optionsFor(r.digest, r.scheme);
        // Must follow the assignment above, which has just filled in the true size.
        record.options.cbSize = r.cbSize;
        // Marks the last of the eight extra bytes, so the refusal depends on the whole excess
        // being looked at, not just its start.
        record.tail[7] = r.dirtyTail ? 1 : 0;
        const EngineResult result = engine_.signWithOptions(prop, &record.options);
        EXPECT_EQ(result.error(), -48);
        EXPECT_EQ(result.xml(), nullptr);
        EXPECT_EQ(result.status(), nullptr);
    }

    // A newer caller's longer record that leaves the fields this engine lacks at zero.
    struct {
        NOTAR_OPTIONS options;
        unsigned char tail[8];
    } longer;
    // Claims the same size as the refused "longer record with unknown values"; the zero tail is
    // what makes this one acceptable.
    std::memset(&longer, 0, sizeof longer);
    longer.options = optionsFor("sha256");
    longer.options.cbSize = sizeof longer;
    const EngineResult result = engine_.signWithOptions(prop, &longer.options);
    EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
    EXPECT_NE(std::string(result.xml()).find("rsa-sha256"), std::string::npos);
}

// RSASSA-PSS is a scheme of RSA keys: a password is refused before any dialog, and an
// elliptic-curve certificate once it is picked.
TEST_F(SigningOptionsTest, PssNeedsAnRsaKey) {
    // The password row has to come first: the second row switches the signer to an elliptic-curve
    // one, and nothing in the loop switches it back.
    const struct {
        const char* name;
        Key key;
        int error;
    } kRefusals[] = {
        {"hmac password", Key::Hmac, -48},
        {"ec p256 certificate", Key::P256, -5},
    };
    for (const auto& r : kRefusals) {
        SCOPED_TRACE(r.name);
        if (r.key == Key::P256) {
            chooseEllipticSigner("P-256");
        }
        const NOTAR_OPTIONS options = optionsFor("sha256", "pss");
        const EngineResult result = engine_.signWithOptions(
            requestFor(Request::EnvelopingFile, r.key == Key::Hmac), &options);
        EXPECT_EQ(result.error(), r.error);
        EXPECT_EQ(result.xml(), nullptr);
        // The two refusals are told apart by how far the engine got. The certificate row must name
        // the scheme in its message, while the password row must have produced no status string.
        if (r.key == Key::P256) {
            EXPECT_NE(engine_.errorMessage().find("RSASSA-PSS"), std::string::npos)
                << engine_.errorMessage();
        } else {
            EXPECT_EQ(result.status(), nullptr);
        }
    }
}

}  // namespace
}  // namespace notar2::test
