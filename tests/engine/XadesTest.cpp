// XAdES B-B and B-T signatures through signWithOptions.  Every signature is checked by xmlsec1
// (the core signature, the signed properties' reference included), by an independent reading
// of its properties with libxml2 and OpenSSL (certificate digest, signing time, data object
// formats), for B-T by `openssl ts -verify` over the canonical signature value, and by the
// engine's own verification.  Then each way a property or time-stamp can be wrong, and each
// way the time-stamping authority can fail.
#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SigningTest.h"
#include "TimestampAuthority.h"
#include "httpd/CrlServer.h"

namespace notar2::test {
namespace {

// The XML requests pick an element of this text with the selection "0;X;". idElementsFor names
// elements of it (a, root) to the checker, so renaming one here means changing it there too.
constexpr const char* kDocument = "<root><a>alpha</a><b>beta</b></root>\n";
constexpr const char* kXadesNs = "http://uri.etsi.org/01903/v1.3.2#";
constexpr const char* kDsNs = "http://www.w3.org/2000/09/xmldsig#";
// The Type attribute is how the tests tell the reference to the signed properties from the
// references to data: checkSignedProperties selects by it, and VerificationNamesEachChange cuts
// that reference out by it.
constexpr const char* kSignedPropertiesType = "http://uri.etsi.org/01903#SignedProperties";
// Inclusive C14N 1.0, expected on the signed properties' reference and on the time-stamp.
// ParsedXml::canonical computes the same form, so the two must change together.
constexpr const char* kC14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
// How xmlsec1 is told that SignedProperties carries an Id.
const std::string kSignedPropertiesIdElement = std::string(kXadesNs) + ":SignedProperties";

using Behaviour = TimestampAuthority::Behaviour;

enum class Key { Rsa, P256 };

// Switched on by requestFor, verifierFor and idElementsFor. A value added here without a case
// there is treated like Url: the detached URL request, plain xmlsec1, and no Id element but
// SignedProperties.
enum class Request {
    EnvelopingFile,  // a text file carried in Base64
    EnvelopedXml,    // an element of a document, the signature inside it
    DetachedFile,    // a file-URI reference
    SeveralFiles,    // two text files carried in Objects
    DetachedXml,     // an element of a document, the signature beside it
    EnvelopingXml,   // an element of a copy of a document inside the signature
    Url,             // a resource on a loopback server
};

// One row of the matrix run by XadesCasesTest. The row holds the request as well as what the
// checks expect of it: digest and mimeType are compared with what the signature says.
struct XadesCase {
    const char* name;
    Key key;
    const char* digest;
    // Passed to the engine as spelled here, in mixed case in some rows to show that case does not
    // matter. The last letter also tells the test whether a time-stamp is expected.
    const char* profile;
    Request request;
    const char* mimeType;          // of every data object
    // Null leaves the engine's default scheme. A row that sets it is checked with Verifier::Pss
    // and must use sha256, because the test looks for the SHA-256 algorithm name in the result.
    const char* scheme = nullptr;  // signatureScheme
};

// googletest finds this by argument-dependent lookup and prints the row's name in failures;
// without it the struct would be shown as raw bytes.
void PrintTo(const XadesCase& c, std::ostream* os) { *os << c.name; }

// The names become test names through caseName, so they must stay distinct after that conversion:
// googletest refuses duplicates.
const XadesCase kCases[] = {
    {"B enveloping file rsa sha256", Key::Rsa, "sha256", "xades-b", Request::EnvelopingFile,
     "text/plain"},
    {"B enveloped xml rsa sha256", Key::Rsa, "sha256", "XAdES-B", Request::EnvelopedXml,
     "text/xml"},
    {"B detached file rsa sha256", Key::Rsa, "sha256", "xades-b", Request::DetachedFile,
     "text/plain"},
    {"B several files rsa sha256", Key::Rsa, "sha256", "xades-b", Request::SeveralFiles,
     "text/plain"},
    {"B detached xml rsa sha256", Key::Rsa, "sha256", "xades-b", Request::DetachedXml, "text/xml"},
    {"B enveloping xml rsa sha256", Key::Rsa, "sha256", "xades-b", Request::EnvelopingXml,
     "text/xml"},
    {"B url rsa sha256", Key::Rsa, "sha256", "xades-b", Request::Url, "text/plain"},
    {"B enveloped xml ec sha256", Key::P256, "sha256", "xades-b", Request::EnvelopedXml,
     "text/xml"},
    {"B enveloping file rsa sha1", Key::Rsa, "sha1", "xades-b", Request::EnvelopingFile,
     "text/plain"},
    {"T enveloping file rsa sha256", Key::Rsa, "sha256", "xades-t", Request::EnvelopingFile,
     "text/plain"},
    {"T enveloped xml ec sha256", Key::P256, "sha256", "XADES-T", Request::EnvelopedXml,
     "text/xml"},
    {"T detached file rsa sha1", Key::Rsa, "sha1", "xades-t", Request::DetachedFile, "text/plain"},
    {"T several files ec sha256", Key::P256, "sha256", "xades-t", Request::SeveralFiles,
     "text/plain"},
    {"T detached xml rsa sha256", Key::Rsa, "sha256", "xades-t", Request::DetachedXml, "text/xml"},
    {"T enveloping xml rsa sha1", Key::Rsa, "sha1", "xades-t", Request::EnvelopingXml, "text/xml"},
    {"T url ec sha256", Key::P256, "sha256", "xades-t", Request::Url, "text/plain"},
    {"B enveloped xml rsa pss sha256", Key::Rsa, "sha256", "xades-b", Request::EnvelopedXml,
     "text/xml", "pss"},
    {"T enveloping file rsa pss sha256", Key::Rsa, "sha256", "xades-t", Request::EnvelopingFile,
     "text/plain", "pss"},
};

// The record keeps the pointers it is given and copies no text, so the strings behind them must
// outlive the call that uses the record.
NOTAR_OPTIONS optionsFor(const char* digest, const char* profile, const char* timestampUrl) {
    NOTAR_OPTIONS options;
    // Clears the fields not set below, signatureScheme among them, so that they reach the engine
    // as null and not as stack garbage.
    std::memset(&options, 0, sizeof options);
    // Tells the engine how much of the record the caller knows. AFirstVersionRecordSignsPlain
    // lowers it afterwards to hide the later fields.
    options.cbSize = sizeof options;
    options.digestAlgorithm = digest;
    options.profile = profile;
    options.timestampUrl = timestampUrl;
    return options;
}

// Any name other than "sha1" is taken as SHA-256, here and in sha(). A row with a third digest
// needs a branch in both, or its expected values would be wrong.
std::string digestUri(const std::string& digest) {
    return digest == "sha1" ? "http://www.w3.org/2000/09/xmldsig#sha1"
                            : "http://www.w3.org/2001/04/xmlenc#sha256";
}

std::vector<unsigned char> sha(const std::string& digest, const std::vector<unsigned char>& data) {
    // Sized for the largest digest OpenSSL knows, then cut to the length it reports: 20 bytes for
    // SHA-1, 32 for SHA-256.
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &size,
               digest == "sha1" ? EVP_sha1() : EVP_sha256(), nullptr);
    out.resize(size);
    return out;
}

std::string base64(const std::vector<unsigned char>& bytes) {
    // Four characters for every three bytes begun, plus the NUL that EVP_EncodeBlock writes. A
    // SHA-256 digest of 32 bytes gives 4 * 11 + 1 = 45; the returned length leaves the NUL out, so
    // the text ends at 44.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    text.resize(
        static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                 bytes.data(), static_cast<int>(bytes.size()))));
    return text;
}

// Malformed input gives an empty vector, which checkTimestamp rejects before it runs openssl.
std::vector<unsigned char> unbase64(std::string text) {
    // Base64 in XML may be broken into lines, and EVP_DecodeBlock does not accept white space
    // inside the text.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(c); }),
               text.end());
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    std::size_t size = length < 0 ? 0 : static_cast<std::size_t>(length);
    // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is dropped for each
    // trailing '='. "QQ==" decodes to 3 bytes and is cut to 1. Left in place, the extra zeros
    // would follow the DER token.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) {
        --size;
    }
    out.resize(size);
    return out;
}

// A signed document read with libxml2, queried by XPath with the prefixes ds and xades.
class ParsedXml {
  public:
    // A text that does not parse leaves both members null, which operator bool reports.
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while it reads.
    explicit ParsedXml(const std::string& xml)
        : document_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "signed.xml", nullptr,
                                  XML_PARSE_NONET)),
          context_(document_ ? xmlXPathNewContext(document_.get()) : nullptr) {
        // An XPath prefix is resolved through the context and not through the document's own
        // declarations. Without these two registrations every path with ds: or xades: would fail
        // to evaluate and look like an empty result.
        if (context_) {
            xmlXPathRegisterNs(context_.get(), BAD_CAST "ds", BAD_CAST kDsNs);
            xmlXPathRegisterNs(context_.get(), BAD_CAST "xades", BAD_CAST kXadesNs);
        }
    }
    explicit operator bool() const { return static_cast<bool>(context_); }

    // Gives one entry per selected node, an empty string included, so a test can compare the whole
    // list and thereby check the number and order of the nodes too.
    std::vector<std::string> values(const std::string& path) const {
        std::vector<std::string> out;
        for (xmlNodePtr node : nodes(path)) {
            // xmlNodeGetContent returns a fresh copy, for attributes as well as elements, which
            // has to be released with xmlFree after it is copied into the string.
            xmlChar* text = xmlNodeGetContent(node);
            out.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        return out;
    }
    // No match and an empty match look the same here. Where absence matters, the tests use
    // values() or assert that the result is not empty.
    std::string value(const std::string& path) const {
        const auto all = values(path);
        return all.empty() ? std::string() : all.front();
    }

    // The first element `path` selects, canonicalised by inclusive C14N 1.0.
    std::string canonical(const std::string& path) const {
        const auto found = nodes(path);
        if (found.empty()) {
            return {};
        }
        // The expression below is relative, so it starts at the context node: this makes the
        // selected element the top of the subtree.
        context_->node = found.front();
        // Canonicalising a part of a document needs an explicit node set, with attributes and
        // namespace nodes listed beside the elements. The namespace axis also brings in
        // declarations made on ancestors, which inclusive C14N writes on the top element; without
        // it the bytes would differ from those that were time-stamped.
        const XPathResult subtree(
            xmlXPathEvalExpression(BAD_CAST
                                   "(descendant-or-self::node() | descendant-or-self::node()/@* | "
                                   "descendant-or-self::node()/namespace::*)",
                                   context_.get()));
        // The context is shared by later queries, which must not start from this element.
        context_->node = nullptr;
        xmlChar* text = nullptr;
        // The 0 leaves comments out. A failed evaluation or canonicalisation gives a negative
        // length and so an empty string.
        const int length = subtree ? xmlC14NDocDumpMemory(document_.get(), subtree->nodesetval,
                                                          XML_C14N_1_0, nullptr, 0, &text)
                                   : -1;
        std::string out = length >= 0 ? std::string(reinterpret_cast<char*>(text), length) : "";
        xmlFree(text);
        return out;
    }

  private:
    struct FreeDocument {
        void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
    };
    struct FreeContext {
        void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
    };
    struct FreeResult {
        void operator()(xmlXPathObjectPtr result) const { xmlXPathFreeObject(result); }
    };
    using XPathResult = std::unique_ptr<xmlXPathObject, FreeResult>;

    // The pointers belong to document_ and stay valid as long as this object does. That holds for
    // elements and attributes, which the paths here select; libxml2 puts copies of namespace nodes
    // into a result and frees them with it, so a path to namespace nodes must not come through
    // here.
    std::vector<xmlNodePtr> nodes(const std::string& path) const {
        std::vector<xmlNodePtr> out;
        const XPathResult result(xmlXPathEvalExpression(BAD_CAST path.c_str(), context_.get()));
        // A path that cannot be evaluated gives a null result, and an expression that yields no
        // node set has a null nodesetval. Both end as an empty list.
        if (result && result->nodesetval != nullptr) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                out.push_back(result->nodesetval->nodeTab[i]);
            }
        }
        return out;
    }

    // Declared before context_ because the order matters twice: the context is created from the
    // document, and it is destroyed first, while the document it points into still exists.
    std::unique_ptr<xmlDoc, FreeDocument> document_;
    std::unique_ptr<xmlXPathContext, FreeContext> context_;
};

// Accepts exactly the form 2001-01-01T00:00:00Z. Fractions, an offset or trailing text give 0,
// that is 1970, which then fails the comparison with the current time.
std::time_t parseUtc(const std::string& text) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    // timegm reads the fields as UTC; mktime would shift the result by the machine's time zone.
    return end != nullptr && *end == '\0' ? timegm(&parts) : 0;
}

// RFC 3161 asks for the timeStamping purpose in a critical extension, and openssl's time-stamp
// check insists on a certificate made for that purpose.
TestCertificate timestampingCertificate(const TestHierarchy& hierarchy, const char* name) {
    CertificateSpec spec = named(name);
    spec.extendedKeyUsages = {"timeStamping"};
    spec.criticalExtendedKeyUsage = true;
    return hierarchy.issue(spec);
}

// Holds the inputs, a loopback file server and a time-stamping authority for each test. A test
// picks an input through requestFor, signs with the engine, then hands the XML to the independent
// checks and to engineVerifies. usedSigner_ and the files in the scratch folder link the two
// halves.
class XadesTest : public SigningTest {
  protected:
    void SetUp() override {
        SigningTest::SetUp();
        document_ = scratch_.write("order.xml", kDocument).string();
        notes_ = scratch_.write("notes.txt", "notes to be signed\n").string();
        second_ = scratch_.write("second.txt", "a second file\n").string();
        // Several files go into one request as a single string, their paths separated by
        // semicolons.
        several_ = notes_ + ";" + second_;
        server_.serve("/report.txt", {'r', 'e', 'p', 'o', 'r', 't', '\n'});
        url_ = server_.url("/report.txt");
        tsaCertificate_ = timestampingCertificate(hierarchy_, "Notar2 Test TSA");
        // The authority also gets the intermediate certificate, the one that leads from its own
        // certificate to the root of the test hierarchy.
        tsa_ = std::make_unique<TimestampAuthority>(tsaCertificate_,
                                                    std::vector{hierarchy_.intermediate});
        tsaUrl_ = tsa_->url();
        // Read by checkTimestamp as the untrusted certificates from which openssl may build the
        // chain up to root.pem.
        scratch_.write("tsa-chain.pem", tsaCertificate_.pem() + hierarchy_.intermediate.pem());
        // The certificate whose digest the signed properties must carry. chooseEllipticSigner
        // replaces it, so the checks compare with this and not with signer_.
        usedSigner_ = signer_;
    }

    // The parameter hides the inherited method of the same name, hence this->request. The paths
    // are passed as pointers into the fixture's strings, which outlive the request.
    NOTAR_PROP requestFor(Request request) const {
        switch (request) {
            case Request::EnvelopingFile:
                return this->request(notes_.c_str(), SIG_TYPE_ENVELOPING, nullptr, false);
            case Request::EnvelopedXml:
                return this->request(document_.c_str(), SIG_TYPE_ENVELOPED, "0;X;", false);
            case Request::DetachedFile:
                return this->request(notes_.c_str(), SIG_TYPE_DETACHED, nullptr, false);
            case Request::SeveralFiles:
                return this->request(several_.c_str(), SIG_TYPE_ENVELOPING, nullptr, false);
            case Request::DetachedXml:
                return this->request(document_.c_str(), SIG_TYPE_DETACHED, "0;X;", false);
            case Request::EnvelopingXml:
                return this->request(document_.c_str(), SIG_TYPE_ENVELOPING, "0;X;", false);
            case Request::Url:
                // Leaves the switch for the return below, so the function has a result on every
                // path.
                break;
        }
        return this->request(url_.c_str(), SIG_TYPE_DETACHED, nullptr, false);
    }

    // The forms that carry their data inside the signature need the variant for Object elements.
    // Rows with a signature scheme do not ask here; their test goes straight to Verifier::Pss.
    static Verifier verifierFor(Request request) {
        switch (request) {
            case Request::EnvelopingFile:
            case Request::SeveralFiles:
            case Request::EnvelopingXml:
                return Verifier::XmlsecRenamedObject;
            default:
                return Verifier::Xmlsec;
        }
    }

    // xmlsec1 does not know which attributes are Ids unless told, and "#..." references cannot be
    // resolved without that. Each list names the element the data reference points to, if it
    // points into the document, and SignedProperties, which XAdES signatures reference in every
    // form. File and URL references need no entry for the data.
    static std::vector<std::string> idElementsFor(Request request) {
        switch (request) {
            case Request::EnvelopingFile:
            case Request::SeveralFiles:
                return {"Object", kSignedPropertiesIdElement};
            case Request::EnvelopedXml:
            case Request::DetachedXml:
                return {"a", kSignedPropertiesIdElement};
            case Request::EnvelopingXml:
                return {"root", kSignedPropertiesIdElement};
            default:
                return {kSignedPropertiesIdElement};
        }
    }

    // Must run before the request is signed. It switches the engine, the expected certificate
    // digest and signer.pem together; leaving one behind would make the checks compare against the
    // RSA signer.
    void chooseEllipticSigner() {
        usedSigner_ = hierarchy_.issue(withEllipticKey(named("EC Signer"), "P-256"));
        store_.addToMy(usedSigner_, "ec-signer");
        // The engine's certificate picker takes its choice from this variable, by thumbprint, so
        // no dialog is needed.
        setenv("NOTAR2_CERT", usedSigner_.thumbprintHex().c_str(), 1);
        scratch_.write("signer.pem", usedSigner_.pem());
    }

    // A B-T signature over the enveloping file with RSA-SHA256; empty on failure.
    std::string signT(const std::string& url) {
        const NOTAR_OPTIONS options = optionsFor("sha256", "xades-t", url.c_str());
        const EngineResult result =
            engine_.signWithOptions(requestFor(Request::EnvelopingFile), &options);
        // An ASSERT would not compile here, since it returns without a value. The failure is
        // recorded and the callers stop on the empty string.
        EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
        return result.xml() != nullptr ? result.xml() : "";
    }

    // Returns the engine's code: 1 for a valid signature, a negative number naming the fault
    // otherwise. A null status from the engine reaches the caller as an empty string.
    int engineVerifies(const std::string& xml, const char* fileName,
                       std::string* status = nullptr) {
        const auto file = scratch_.write(fileName, xml);
        const EngineResult result = engine_.verify(makeRequest(file.c_str(), 0));
        if (status != nullptr) {
            *status = result.status() != nullptr ? result.status() : "";
        }
        return result.error();
    }

    // The properties as an independent reader sees them.
    void checkSignedProperties(const ParsedXml& xml, const XadesCase& c) {
        // "/descendant::ds:Signature[1]" is the first signature of the document, whereas
        // "//ds:Signature[1]" would select the first one under each parent.
        const std::string id = xml.value("/descendant::ds:Signature[1]/@Id");
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(xml.value("/descendant::ds:Signature[1]/ds:Object/xades:QualifyingProperties/"
                            "@Target"),
                  "#" + id);
        const std::string propertiesId = xml.value("//xades:SignedProperties/@Id");
        ASSERT_FALSE(propertiesId.empty());
        const std::string propertiesReference =
            std::string("//ds:SignedInfo/ds:Reference[@Type='") + kSignedPropertiesType + "']";
        // Comparing the whole list, not one value, also proves that exactly one reference has this
        // type.
        EXPECT_EQ(xml.values(propertiesReference + "/@URI"),
                  std::vector<std::string>{"#" + propertiesId});
        EXPECT_EQ(xml.value(propertiesReference + "/ds:Transforms/ds:Transform/@Algorithm"), kC14n);
        EXPECT_EQ(xml.value(propertiesReference + "/ds:DigestMethod/@Algorithm"),
                  digestUri(c.digest));

        const std::string signing =
            xml.value("//xades:SignedSignatureProperties/xades:SigningTime");
        const std::time_t time = parseUtc(signing);
        // Ten minutes either way allow for a slow run, while a local time written as UTC would be
        // off by more in nearly every time zone.
        EXPECT_LE(std::labs(static_cast<long>(std::time(nullptr) - time)), 600L) << signing;

        const std::string cert = "//xades:SigningCertificateV2/xades:Cert";
        EXPECT_EQ(xml.value(cert + "/xades:CertDigest/ds:DigestMethod/@Algorithm"),
                  digestUri(c.digest));
        // The digest is taken over the certificate's DER bytes with the request's own algorithm,
        // so a SHA-1 row expects SHA-1 here as well.
        EXPECT_EQ(xml.value(cert + "/xades:CertDigest/ds:DigestValue"),
                  base64(sha(c.digest, usedSigner_.der())));
        EXPECT_TRUE(xml.values(cert + "/xades:IssuerSerialV2").empty());

        // References without a Type are those to the data. Each must have an Id, because its
        // DataObjectFormat points back to it.
        const auto dataIds = xml.values("//ds:SignedInfo/ds:Reference[not(@Type)]/@Id");
        ASSERT_FALSE(dataIds.empty());
        std::vector<std::string> expectedReferences, expectedTypes;
        for (const auto& dataId : dataIds) {
            expectedReferences.push_back("#" + dataId);
            expectedTypes.push_back(c.mimeType);
        }
        // With two files the lists hold two entries in the order of the references, so a format
        // that is missing, doubled or swapped shows up.
        EXPECT_EQ(xml.values("//xades:DataObjectFormat/@ObjectReference"), expectedReferences);
        EXPECT_EQ(xml.values("//xades:DataObjectFormat/xades:MimeType"), expectedTypes);
    }

    // The time-stamp checked by the openssl program against the test PKI.
    void checkTimestamp(const ParsedXml& xml) {
        const std::string stamp = "//xades:UnsignedSignatureProperties/xades:SignatureTimeStamp";
        EXPECT_EQ(xml.values(stamp).size(), 1u);
        EXPECT_EQ(xml.value(stamp + "/ds:CanonicalizationMethod/@Algorithm"), kC14n);
        const auto token = unbase64(xml.value(stamp + "/xades:EncapsulatedTimeStamp"));
        ASSERT_FALSE(token.empty());
        const auto tokenFile = scratch_.write("token.der", std::string(token.begin(), token.end()));
        // The time-stamp covers the canonical SignatureValue element, tags included, and not the
        // decoded signature bytes.
        const std::string value = xml.canonical("/descendant::ds:Signature[1]/ds:SignatureValue");
        // A test for the start of the text. The blank after the name requires something to follow
        // it in the start tag, such as a namespace declaration, and an empty result from
        // canonical() stops here too.
        ASSERT_EQ(value.rfind("<ds:SignatureValue ", 0), 0u) << value;
        const auto valueFile = scratch_.write("signature-value.c14n", value);
        // -token_in says that the input is the bare token and not a whole response of the
        // authority. With -data openssl hashes the file itself and compares the result with the
        // token's imprint, then checks the chain up to the test root.
        const ProgramRun run =
            runProgram({"openssl", "ts", "-verify", "-in", tokenFile.string(), "-token_in", "-data",
                        valueFile.string(), "-CAfile", (scratch_.path() / "root.pem").string(),
                        "-untrusted", (scratch_.path() / "tsa-chain.pem").string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Verification: OK"), std::string::npos) << run.output;
    }

    CrlServer server_;
    std::string document_, notes_, second_, several_, url_;
    TestCertificate tsaCertificate_;
    // Held by pointer because it can be built only once SetUp has issued its certificate.
    std::unique_ptr<TimestampAuthority> tsa_;
    std::string tsaUrl_;
    TestCertificate usedSigner_;
};

// Adds the parameter to the fixture in a class of its own, so the TEST_F cases below can use
// XadesTest without one.
class XadesCasesTest : public XadesTest, public ::testing::WithParamInterface<XadesCase> {};

TEST_P(XadesCasesTest, SignsWhatIndependentCheckersAccept) {
    const XadesCase& c = GetParam();
    if (c.key == Key::P256) {
        chooseEllipticSigner();
    }
    // Decided by the last letter in either case: "XAdES-B" gives false, "XADES-T" gives true.
    const bool timestamped =
        std::string(c.profile).back() != 'b' && std::string(c.profile).back() != 'B';
    // The authority's URL is passed for B-B rows as well. Only so does the request count of 0
    // below show that the engine leaves the authority alone, and not merely that it had no
    // address.
    NOTAR_OPTIONS options = optionsFor(c.digest, c.profile, tsaUrl_.c_str());
    options.signatureScheme = c.scheme;
    const EngineResult result = engine_.signWithOptions(requestFor(c.request), &options);
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    const std::string xml = result.xml();
    EXPECT_EQ(tsa_->requestCount(), timestamped ? 1 : 0);
    if (c.scheme != nullptr) {
        EXPECT_NE(xml.find("2007/05/xmldsig-more#sha256-rsa-MGF1"), std::string::npos) << xml;
    }

    // xmlsec1 has no RSASSA-PSS method.
    const Verifier verifier = c.scheme != nullptr ? Verifier::Pss : verifierFor(c.request);
    const ProgramRun core = verify(xml, verifier, false, idElementsFor(c.request));
    EXPECT_EQ(core.exitCode, 0) << core.output << "\n" << xml;

    const ParsedXml parsed(xml);
    ASSERT_TRUE(parsed) << xml;
    checkSignedProperties(parsed, c);
    if (timestamped) {
        checkTimestamp(parsed);
    } else {
        EXPECT_TRUE(parsed.values("//xades:UnsignedProperties").empty());
    }

    std::string status;
    EXPECT_EQ(engineVerifies(xml, "signed.xml", &status), 1) << engine_.errorMessage();
    EXPECT_EQ(status, "111X");
}

// googletest allows letters, digits and underscores in a test name, so the row names with their
// blanks go through caseName.
INSTANTIATE_TEST_SUITE_P(Profiles, XadesCasesTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return caseName(row.param.name); });

TEST_F(XadesTest, TheSignatureIdIsTheCallersWhenGiven) {
    NOTAR_PROP prop = requestFor(Request::EnvelopedXml);
    prop.cSigId = "order-signature";
    const NOTAR_OPTIONS options = optionsFor("sha256", "xades-b", nullptr);
    const EngineResult result = engine_.signWithOptions(prop, &options);
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    const ParsedXml parsed(result.xml());
    EXPECT_EQ(parsed.value("//ds:Signature/@Id"), "order-signature");
    EXPECT_EQ(parsed.value("//xades:QualifyingProperties/@Target"), "#order-signature");

    // An XML Id may neither start with a digit nor contain blanks. The engine must refuse such a
    // value and return no signature, since the Target reference could not point to it.
    prop.cSigId = "1 no id";
    const EngineResult refused = engine_.signWithOptions(prop, &options);
    EXPECT_EQ(refused.error(), -44);
    EXPECT_EQ(refused.xml(), nullptr);
}

TEST_F(XadesTest, RefusesBeforeAnyDialog) {
    struct Refusal {
        const char* name;
        bool hmac;
        const char* profile;
        const char* timestampUrl;
        int code;
    };
    // The last row breaks two rules at once and expects -48, which fixes the order: the profile's
    // name is judged before its combination with HMAC.
    const Refusal refusals[] = {
        {"hmac with xades-b", true, "xades-b", nullptr, -53},
        {"hmac with xades-t", true, "xades-t", "http://127.0.0.1:1/tsa", -53},
        {"xades-t without url", false, "xades-t", nullptr, -54},
        {"xades-t with empty url", false, "xades-t", "", -54},
        {"xades-t with ftp url", false, "xades-t", "ftp://127.0.0.1/tsa", -54},
        {"unknown profile", false, "xades-x", nullptr, -48},
        {"unknown profile with hmac", true, "cades-b", nullptr, -48},
    };
    // No certificate is configured for the picker: a dialog would fail differently.
    unsetenv("NOTAR2_CERT");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        NOTAR_PROP prop = request(notes_.c_str(), SIG_TYPE_ENVELOPING, nullptr, r.hmac);
        const NOTAR_OPTIONS options = optionsFor("sha256", r.profile, r.timestampUrl);
        const EngineResult result = engine_.signWithOptions(prop, &options);
        EXPECT_EQ(result.error(), r.code);
        EXPECT_EQ(result.xml(), nullptr);
        EXPECT_EQ(result.status(), nullptr);
    }
}

TEST_F(XadesTest, AFirstVersionRecordSignsPlain) {
    // A caller built against the first header knows nothing beyond digestAlgorithm: what lies
    // there in its memory is not read.
    NOTAR_OPTIONS options = optionsFor("sha256", "xades-t", nullptr);
    // With the full size this record would be refused with -54, as xades-t without a URL is.
    // Success therefore shows that the profile was not read.
    options.cbSize = NOTAR_OPTIONS_V1_SIZE;
    const EngineResult result =
        engine_.signWithOptions(requestFor(Request::EnvelopingFile), &options);
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    EXPECT_EQ(std::string(result.xml()).find(kXadesNs), std::string::npos);
    EXPECT_EQ(tsa_->requestCount(), 0);
}

// The time-stamp covers the signature value with the namespaces in scope where the signature
// stands, as any reader of the document canonicalises it.
TEST_F(XadesTest, TimestampsASignatureInsideNamespacedElements) {
    // The default namespace is not used by the signature's own ds: elements. Inclusive C14N still
    // writes it on SignatureValue, while an exclusive form would drop it, so this document tells
    // the two apart.
    const std::string document =
        scratch_
            .write(
                "namespaced.xml",
                "<r:root xmlns:r=\"urn:example:r\" xmlns=\"urn:example:d\"><a>alpha</a></r:root>")
            .string();
    const NOTAR_OPTIONS options = optionsFor("sha256", "xades-t", tsaUrl_.c_str());
    const EngineResult result = engine_.signWithOptions(
        request(document.c_str(), SIG_TYPE_ENVELOPED, "0;X;", false), &options);
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    const ParsedXml parsed(result.xml());
    ASSERT_TRUE(parsed);
    const std::string value = parsed.canonical("/descendant::ds:Signature[1]/ds:SignatureValue");
    EXPECT_NE(value.find("xmlns=\"urn:example:d\""), std::string::npos) << value;
    checkTimestamp(parsed);
    EXPECT_EQ(engineVerifies(result.xml(), "signed.xml"), 1) << engine_.errorMessage();
}

// Each fault of the authority ends the request with its code and no signature at all.
TEST_F(XadesTest, AuthorityFaultsGiveNoSignature) {
    // Taken from an authority that is destroyed at the end of the block, which leaves a
    // well-formed URL with nobody answering.
    std::string closedUrl;
    {
        const TimestampAuthority gone(tsaCertificate_);
        closedUrl = gone.url();
    }
    // An authority whose certificate comes from a root the store does not trust.
    // Valid longer than what it issues, so that their validity nests whatever the clock does.
    CertificateSpec otherRootSpec = validFor(named("Other Test Root CA"), -kDay, 10 * kYear);
    otherRootSpec.isCA = true;
    const TestCertificate otherRoot = makeCertificate(otherRootSpec);
    CertificateSpec otherSpec = named("Other Test TSA");
    otherSpec.issuer = &otherRoot;
    otherSpec.extendedKeyUsages = {"timeStamping"};
    otherSpec.criticalExtendedKeyUsage = true;
    // Its certificate has the right purpose and it answers normally; the one thing wrong is that
    // its root is not in the store. That separates -57 from the faults in the answer itself.
    const TimestampAuthority untrusted(makeCertificate(otherSpec));
    struct Fault {
        const char* name;
        Behaviour behaviour;
        std::string url;
        int code;
    };
    // The codes fall into three groups: -55 when no usable HTTP answer arrives, -56 when the
    // answer is not a fitting token, -57 when the token's authority is not trusted.
    const Fault faults[] = {
        {"closed port", Behaviour::Normal, closedUrl, -55},
        {"http error", Behaviour::HttpError, tsaUrl_, -55},
        {"rejection", Behaviour::Rejection, tsaUrl_, -56},
        {"garbage", Behaviour::Garbage, tsaUrl_, -56},
        {"wrong imprint", Behaviour::WrongImprint, tsaUrl_, -56},
        {"wrong nonce", Behaviour::WrongNonce, tsaUrl_, -56},
        {"untrusted authority", Behaviour::Normal, untrusted.url(), -57},
        {"stall", Behaviour::Stall, tsaUrl_, -55},  // last: it keeps the authority busy
    };
    // A stalled authority is given up after this long instead of the usual download limits.
    setenv("NOTAR2_TSA_TIMEOUT", "2", 1);
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        // Affects tsa_ alone. The rows with another URL set Normal and do not reach this
        // authority.
        tsa_->setBehaviour(f.behaviour);
        const NOTAR_OPTIONS options = optionsFor("sha256", "xades-t", f.url.c_str());
        const EngineResult result =
            engine_.signWithOptions(requestFor(Request::EnvelopedXml), &options);
        EXPECT_EQ(result.error(), f.code) << engine_.errorMessage();
        EXPECT_EQ(result.xml(), nullptr);
    }
    // The environment belongs to the whole process, so the short limit would otherwise carry over
    // into later tests.
    unsetenv("NOTAR2_TSA_TIMEOUT");
}

// The text between the first `open` after `after` and the next `close`, replaced.
std::string withElementText(std::string xml, const std::string& after, const std::string& open,
                            const std::string& close, const std::string& text) {
    // `after` narrows the search: with "<xades:CertDigest>" the DigestValue changed is the
    // certificate's and not that of the first reference. An empty `after` searches from the start.
    // `open` and `close` must both occur in the text, as the positions are used unchecked.
    const auto start = xml.find(open, xml.find(after)) + open.size();
    return xml.replace(start, xml.find(close, start) - start, text);
}

std::string elementText(const std::string& xml, const std::string& open, const std::string& close) {
    const auto start = xml.find(open) + open.size();
    return xml.substr(start, xml.find(close, start) - start);
}

// Each change to a B-T signature is caught by the engine's verification with its own code.
// The signed properties are judged before the core signature (see XadesVerification.h), so
// a changed certificate digest or signing time is named as such although the digest of the
// signed properties breaks too.
TEST_F(XadesTest, VerificationNamesEachChange) {
    const std::string xml = signT(tsaUrl_);
    ASSERT_FALSE(xml.empty());
    ASSERT_EQ(engineVerifies(xml, "signed.xml"), 1) << engine_.errorMessage();
    // A second signature supplies a genuine token of the same trusted authority, so that its
    // imprint is the only thing that does not fit.
    const std::string other = signT(tsaUrl_);
    ASSERT_FALSE(other.empty());

    const std::string time = "<xades:SigningTime>";
    std::string secondChanged = xml;
    // Offset 18 in 2001-01-01T00:00:00Z is the last digit of the seconds. A 9 becomes 8 and other
    // digits go up by one, so the time stays well formed and close to the original, and the result
    // is -59 and not the code for a time outside the certificate's validity.
    char& second = secondChanged[secondChanged.find(time) + time.size() + 18];
    second = second == '9' ? '8' : char(second + 1);
    std::string referenceRemoved = xml;
    // Relies on Type being written as the first attribute of the reference.
    const auto reference =
        referenceRemoved.find(std::string("<ds:Reference Type=\"") + kSignedPropertiesType + "\"");
    const auto referenceEnd = referenceRemoved.find("</ds:Reference>", reference) + 16;
    referenceRemoved.erase(reference, referenceEnd - reference);
    std::string dataChanged = xml;
    // The first character inside the first element that starts with "<Object", which carries the
    // file in Base64. The Object with the properties is written with the ds: prefix and does not
    // match.
    const auto data = dataChanged.find('>', dataChanged.find("<Object")) + 1;
    // A and B are both Base64 characters, so the content still decodes and the digest is what
    // fails.
    dataChanged[data] = dataChanged[data] == 'A' ? 'B' : 'A';

    const std::string stamp = "<xades:EncapsulatedTimeStamp>";
    const std::string stampEnd = "</xades:EncapsulatedTimeStamp>";
    struct Change {
        const char* name;
        std::string xml;
        int code;
        const char* status;  // the signature value and references verify only outside them
    };
    // The token stands in the unsigned properties, so exchanging it leaves the core signature
    // intact and the status at 111X. The other changes touch something that the signature covers,
    // or the list of references itself.
    const Change changes[] = {
        {"signing time changed", secondChanged, -59, "110X"},
        {"signing time outside the certificate's validity",
         withElementText(xml, "", time, "</xades:SigningTime>", "2001-01-01T00:00:00Z"), -61, "110X"},
        {"signing certificate digest of another certificate",
         withElementText(xml, "<xades:CertDigest>", "<ds:DigestValue>", "</ds:DigestValue>",
                         base64(sha("sha256", hierarchy_.intermediate.der()))),
         -60, "110X"},
        {"reference to the signed properties removed", referenceRemoved, -58, "110X"},
        {"time-stamp token of another signature",
         withElementText(xml, "", stamp, stampEnd, elementText(other, stamp, stampEnd)), -62, "111X"},
        {"signed data changed", dataChanged, -12, "110X"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Guards against an edit that changed nothing, which would test the valid signature again.
        ASSERT_NE(change.xml, xml);
        std::string status;
        EXPECT_EQ(engineVerifies(change.xml, "changed.xml", &status), change.code)
            << engine_.errorMessage();
        EXPECT_EQ(status, change.status);
    }
}

// A time-stamp whose authority the store does not trust (any more) is named as such.
TEST_F(XadesTest, VerificationNamesAnUntrustedAuthority) {
    // Valid longer than what it issues, so that their validity nests whatever the clock does.
    CertificateSpec rootSpec = validFor(named("Second Test Root CA"), -kDay, 10 * kYear);
    rootSpec.isCA = true;
    const TestCertificate secondRoot = makeCertificate(rootSpec);
    CertificateSpec spec = named("Second Test TSA");
    spec.issuer = &secondRoot;
    spec.extendedKeyUsages = {"timeStamping"};
    spec.criticalExtendedKeyUsage = true;
    const TimestampAuthority secondTsa(makeCertificate(spec));
    // The root has to be trusted while signing, since the engine refuses a time-stamp from an
    // untrusted authority with -57. The returned path lets the test withdraw that trust later.
    const auto trusted = store_.addToRoot(secondRoot, "second-root");

    const std::string xml = signT(secondTsa.url());
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(engineVerifies(xml, "signed.xml"), 1) << engine_.errorMessage();
    // Between the two verifications only the store changes, not the signed text, so the different
    // answer can come from nothing but the missing root.
    std::filesystem::remove(trusted);
    std::string status;
    EXPECT_EQ(engineVerifies(xml, "signed.xml", &status), -63) << engine_.errorMessage();
    EXPECT_EQ(status, "111X");  // the signature itself is intact
}

}  // namespace
}  // namespace notar2::test
