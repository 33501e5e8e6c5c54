// Which certificate verification judges and verifies with, when KeyInfo carries several, names
// the signer without carrying it, or reaches it through RetrievalMethod.  The signatures are
// made here by the engine and their KeyInfo is then rewritten, as other tools write it; the
// certificates beside the signer's are expired, so a status that judged one of them would
// show it in its time position.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SigningTest.h"

namespace notar2::test {
namespace {

// The signature library leaks the names it decodes from X509IssuerName and X509SubjectName
// (tests/lsan.supp).  This program links it, so that it stays mapped after the engine is
// unloaded and the leak checker at exit can name the function the suppression names.
[[gnu::used]] void (*const kKeepsSignatureLibrary)(XSECCryptoProvider*) =
    &XSECPlatformUtils::Initialise;

constexpr const char* kDsNs = "http://www.w3.org/2000/09/xmldsig#";

std::string certificateElement(const TestCertificate& cert) {
    return "<ds:X509Certificate>" + cert.base64Der() + "</ds:X509Certificate>";
}

std::string rfc2253(const X509_NAME* name) {
    BIO* out = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(out);
    return text;
}

std::string issuerOf(const TestCertificate& cert) {
    return rfc2253(X509_get_issuer_name(cert.x509()));
}

std::string issuerSerialElement(const std::string& issuer, const std::string& serial) {
    return "<ds:X509IssuerSerial><ds:X509IssuerName>" + issuer +
           "</ds:X509IssuerName><ds:X509SerialNumber>" + serial +
           "</ds:X509SerialNumber></ds:X509IssuerSerial>";
}

std::string base64(const std::vector<unsigned char>& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    text.resize(
        static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                 bytes.data(), static_cast<int>(bytes.size()))));
    return text;
}

// The RSAKeyValue of a certificate's key.
std::string rsaKeyValue(const TestCertificate& cert) {
    std::string value = "<ds:KeyValue><ds:RSAKeyValue>";
    for (const auto& [name, element] : {std::pair<const char*, const char*>{"n", "Modulus"},
                                        std::pair<const char*, const char*>{"e", "Exponent"}}) {
        BIGNUM* number = nullptr;
        EVP_PKEY_get_bn_param(X509_get0_pubkey(cert.x509()), name, &number);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(BN_num_bytes(number)));
        BN_bn2bin(number, bytes.data());
        BN_free(number);
        value += std::string("<ds:") + element + ">" + base64(bytes) + "</ds:" + element + ">";
    }
    return value + "</ds:RSAKeyValue></ds:KeyValue>";
}

// An X509Digest of `cert` by `md`, written with the URI `algorithm`.
std::string x509DigestElement(const TestCertificate& cert, const EVP_MD* md,
                              const char* algorithm) {
    const auto der = cert.der();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(der.data(), der.size(), digest, &length, md, nullptr);
    return std::string(
               "<dsig11:X509Digest xmlns:dsig11=\"http://www.w3.org/2009/xmldsig11#\" "
               "Algorithm=\"") +
           algorithm + "\">" + base64(std::vector<unsigned char>(digest, digest + length)) +
           "</dsig11:X509Digest>";
}

std::string x509Data(const std::string& content) {
    return "<ds:X509Data>" + content + "</ds:X509Data>";
}

// `xml` with its KeyInfo's content replaced, and `object` added as the signature's last child.
std::string withKeyInfo(const std::string& xml, const std::string& keyInfo,
                        const std::string& object = "") {
    const auto open = xml.find("<ds:KeyInfo>");
    const auto close = xml.find("</ds:KeyInfo>");
    if (open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "no KeyInfo in " << xml;
        return xml;
    }
    std::string changed = xml.substr(0, open) + "<ds:KeyInfo>" + keyInfo + xml.substr(close);
    const auto end = changed.rfind("</ds:Signature>");
    return changed.insert(end, object);
}

class SignerCertificateTest : public SigningTest {
  protected:
    void SetUp() override {
        SigningTest::SetUp();
        other_ = hierarchy_.issue(validFor(named("Other"), -2 * kDay, -kDay));
        // The signer's name on another key: only the key tells them apart.
        CertificateSpec twin = validFor(named("Signer"), -2 * kDay, -kDay);
        twin.freshKey = true;
        twin_ = hierarchy_.issue(twin);
        notes_ = scratch_.write("notes.txt", "Minutes of the meeting.\n").string();
    }

    // An enveloping signature of notes.txt by the current signer; XAdES B-B with `xades`.
    std::string sign(bool xades = false) {
        NOTAR_OPTIONS options;
        std::memset(&options, 0, sizeof options);
        options.cbSize = sizeof options;
        options.digestAlgorithm = "sha256";
        options.profile = xades ? "xades-b" : nullptr;
        const EngineResult result = engine_.signWithOptions(
            request(notes_.c_str(), SIG_TYPE_ENVELOPING, nullptr, false), &options);
        EXPECT_NE(result.xml(), nullptr) << engine_.errorMessage();
        return result.xml() != nullptr ? result.xml() : "";
    }

    struct Verdict {
        int code;
        std::string status;
        std::string message;
    };

    Verdict verdictOf(const std::string& xml) {
        const auto file = scratch_.write("signed.xml", xml);
        const EngineResult result = engine_.verify(makeRequest(file.c_str(), 0));
        return {result.error(), result.status() != nullptr ? result.status() : "",
                engine_.errorMessage()};
    }

    // Signs with a certificate of MY other than the fixture's signer.
    void signWith(const TestCertificate& cert, const std::string& name) {
        store_.addToMy(cert, name);
        setenv("NOTAR2_CERT", cert.thumbprintHex().c_str(), 1);
    }

    TestCertificate other_;
    TestCertificate twin_;
    std::string notes_;
};

struct KeyInfoCase {
    const char* name;
    bool xades;
    std::function<std::string()> keyInfo;  // the new content of KeyInfo
    std::function<std::string()> object;   // an Object to add, or ""
    std::function<void(TestStore&, const TestCertificate& signer)> store;  // before verifying
    int code;
    const char* status;
    std::vector<std::string> messageParts;  // of the engine's message for a failure
};

TEST_F(SignerCertificateTest, TheCertificateThatNamesOrProvesTheSigner) {
    const auto none = [] { return std::string(); };
    const auto nothing = [](TestStore&, const TestCertificate&) {};
    const std::vector<KeyInfoCase> cases = {
        {"signer last of three certificates",
         false,
         [&] {
             return x509Data(certificateElement(other_) +
                             certificateElement(hierarchy_.intermediate) +
                             certificateElement(signer_));
         },
         none,
         nothing,
         1,
         "111X",
         {}},
        {"signer named by issuer and serial only, in CA",
         false,
         [&] { return x509Data(issuerSerialElement(issuerOf(signer_), signer_.serialDecimal())); },
         none,
         [](TestStore& store, const TestCertificate& signer) {
             std::filesystem::remove(store.root() / "MY" / "signer.pem");
             store.addToCa(signer.withoutKey(), "signer");
         },
         1,
         "111X",
         {}},
        {"signer named by its key identifier only, in MY",
         false,
         [&] {
             // Base64 of the identifier, written from its hex by the test's own encoder.
             const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(signer_.x509());
             std::string text(4 * ((ASN1_STRING_length(ski) + 2) / 3) + 1, '\0');
             text.resize(static_cast<std::size_t>(
                 EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                 ASN1_STRING_get0_data(ski), ASN1_STRING_length(ski))));
             return x509Data("<ds:X509SKI>" + text + "</ds:X509SKI>");
         },
         none,
         nothing,
         1,
         "111X",
         {}},
        {"signer named by its SHA-256 digest only, in MY",
         false,
         [&] {
             const auto der = signer_.der();
             unsigned char digest[EVP_MAX_MD_SIZE];
             unsigned int length = 0;
             EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr);
             std::string text(4 * ((length + 2) / 3) + 1, '\0');
             text.resize(static_cast<std::size_t>(EVP_EncodeBlock(
                 reinterpret_cast<unsigned char*>(text.data()), digest, static_cast<int>(length))));
             return x509Data(
                 "<dsig11:X509Digest xmlns:dsig11=\"http://www.w3.org/2009/xmldsig11#\" "
                 "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\">" +
                 text + "</dsig11:X509Digest>");
         },
         none,
         nothing,
         1,
         "111X",
         {}},
        {"signer named by its SHA3-256 digest only, in MY",
         false,
         [&] {
             return x509Data(x509DigestElement(signer_, EVP_sha3_256(),
                                               "http://www.w3.org/2007/05/xmldsig-more#sha3-256"));
         },
         none,
         nothing,
         1,
         "111X",
         {}},
        {"another stored certificate named first by issuer and serial, then the chain",
         false,
         [&] {
             return x509Data(issuerSerialElement(issuerOf(other_), other_.serialDecimal()) +
                             issuerSerialElement(issuerOf(hierarchy_.intermediate),
                                                 hierarchy_.intermediate.serialDecimal()) +
                             issuerSerialElement(issuerOf(signer_), signer_.serialDecimal()));
         },
         none,
         [&](TestStore& store, const TestCertificate& signer) {
             // MY is looked through first: the other certificate comes before the signer.
             std::filesystem::remove(store.root() / "MY" / "signer.pem");
             store.addToCa(signer.withoutKey(), "signer");
             store.addToMy(other_.withoutKey(), "other", false);
         },
         1,
         "111X",
         {}},
        {"two certificates with the signer's subject, the impostor first",
         false,
         [&] {
             return x509Data(
                 "<ds:X509SubjectName>" + rfc2253(X509_get_subject_name(signer_.x509())) +
                 "</ds:X509SubjectName>" + certificateElement(twin_) + certificateElement(signer_));
         },
         none,
         nothing,
         1,
         "111X",
         {}},
        {"nothing names the signer, the impostor first",
         false,
         [&] {
             return x509Data(certificateElement(twin_) + certificateElement(other_) +
                             certificateElement(signer_));
         },
         none,
         nothing,
         1,
         "111X",
         {}},
        {"XAdES: SigningCertificateV2 names the second certificate",
         true,
         [&] { return x509Data(certificateElement(twin_) + certificateElement(signer_)); },
         none,
         nothing,
         1,
         "111X",
         {}},
        {"signer absent everywhere, named by issuer and serial",
         false,
         [&] { return x509Data(issuerSerialElement(issuerOf(signer_), "4242")); },
         none,
         nothing,
         -10,
         "XX0X",
         {"issuer \"" + issuerOf(signer_) + "\" and serial 4242", "MY, CA and ROOT"}},
        {"a key value beside an issuer and serial found nowhere",
         false,
         [&] {
             return rsaKeyValue(signer_) + x509Data(issuerSerialElement(issuerOf(signer_), "4242"));
         },
         none,
         nothing,
         1,
         "XX1X",
         {}},
        {"signer absent everywhere, named by its key identifier, others carried",
         false,
         [&] {
             return x509Data("<ds:X509SKI>AAECAwQFBgcICQoLDA0ODxAREhM=</ds:X509SKI>" +
                             certificateElement(other_));
         },
         none,
         nothing,
         -10,
         "XX0X",
         {"subject key identifier 000102030405060708090a0b0c0d0e0f10111213"}},
        {"certificates reached through RetrievalMethod",
         false,
         [&] {
             return std::string("<ds:RetrievalMethod URI=\"#certs\" Type=\"") + kDsNs +
                    "X509Data\"/>";
         },
         [&] {
             return "<ds:Object><ds:X509Data Id=\"certs\">" + certificateElement(other_) +
                    certificateElement(signer_) + "</ds:X509Data></ds:Object>";
         },
         nothing,
         1,
         "111X",
         {}},
        {"RetrievalMethod to itself",
         false,
         [&] {
             return std::string("<ds:RetrievalMethod Id=\"loop\" URI=\"#loop\" Type=\"") + kDsNs +
                    "X509Data\"/>" + x509Data(certificateElement(signer_));
         },
         none,
         nothing,
         -10,
         "XX0X",
         {"RetrievalMethod", "#loop"}},
        {"RetrievalMethod to another RetrievalMethod",
         false,
         [&] {
             return std::string("<ds:RetrievalMethod URI=\"#next\" Type=\"") + kDsNs +
                    "X509Data\"/>" + x509Data(certificateElement(signer_));
         },
         [&] {
             return std::string("<ds:Object><ds:RetrievalMethod Id=\"next\" URI=\"#next\"/>") +
                    "</ds:Object>";
         },
         nothing,
         -10,
         "XX0X",
         {"RetrievalMethod", "#next"}},
    };
    const std::string plain = sign(false);
    const std::string xades = sign(true);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(xades.empty());
    for (const KeyInfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.store(store_, signer_);
        const Verdict verdict =
            verdictOf(withKeyInfo(c.xades ? xades : plain, c.keyInfo(), c.object()));
        EXPECT_EQ(verdict.code, c.code) << verdict.message;
        EXPECT_EQ(verdict.status, c.status);
        for (const std::string& part : c.messageParts) {
            EXPECT_NE(verdict.message.find(part), std::string::npos)
                << "\"" << part << "\" in: " << verdict.message;
        }
        // The store as SetUp left it, for the next row.
        std::filesystem::remove(store_.root() / "CA" / "signer.pem");
        std::filesystem::remove(store_.root() / "MY" / "other.pem");
        store_.addToMy(signer_, "signer");
    }
}

// A root carried in KeyInfo completes the path but is never trusted: a signer under a root of
// its own gives the untrusted-root code, with the signature itself valid.
TEST_F(SignerCertificateTest, ACarriedSelfSignedRootIsNotTrusted) {
    // Wider than the leaf's validity, so that only the root's trust is in question.
    CertificateSpec rootSpec = validFor(named("Stranger Root"), -kDay, 5 * kYear);
    rootSpec.isCA = true;
    const TestCertificate strangerRoot = makeCertificate(rootSpec);
    CertificateSpec leafSpec = named("Stranger");
    leafSpec.issuer = &strangerRoot;
    const TestCertificate stranger = makeCertificate(leafSpec);
    const TestCertificate selfSigned = makeCertificate(named("Self"));

    struct Case {
        const char* name;
        const TestCertificate* signer;
        std::vector<const TestCertificate*> carried;
    };
    const Case cases[] = {
        {"signer and its root", &stranger, {&stranger, &strangerRoot}},
        {"root first", &stranger, {&strangerRoot, &stranger}},
        {"self-signed signer", &selfSigned, {&selfSigned}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signWith(*c.signer, "carried-signer");
        std::string certificates;
        for (const TestCertificate* cert : c.carried) {
            certificates += certificateElement(*cert);
        }
        const Verdict verdict = verdictOf(withKeyInfo(sign(), x509Data(certificates)));
        EXPECT_EQ(verdict.code, -20) << verdict.message;
        EXPECT_EQ(verdict.status, "101X");
    }
}

// An expired signer is judged by its issuer's chain.  The issuer may be a certificate the
// signature carries, under a stored root.  Found nowhere, the signer's own chain is both out
// of time and partial, which no single code names.
TEST_F(SignerCertificateTest, AnExpiredSignersIssuerMayBeCarried) {
    CertificateSpec caSpec = validFor(named("Carried Intermediate CA"), -2 * kDay, kYear);
    caSpec.isCA = true;
    caSpec.issuer = &hierarchy_.root;
    const TestCertificate carriedCa = makeCertificate(caSpec);
    CertificateSpec leafSpec = validFor(named("Expired Signer"), -20 * kHour, -kHour);
    leafSpec.issuer = &carriedCa;
    const TestCertificate expired = makeCertificate(leafSpec);
    signWith(expired, "expired");
    const std::string signed_ = sign();
    const std::string signer = certificateElement(expired);
    const struct {
        const char* name;
        std::string certificates;
        int code;
        const char* status;
    } cases[] = {
        {"issuer carried after the signer", signer + certificateElement(carriedCa), -16, "011X"},
        {"issuer carried before the signer", certificateElement(carriedCa) + signer, -16, "011X"},
        {"issuer nowhere", signer, -26, "001X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict verdict = verdictOf(withKeyInfo(signed_, x509Data(c.certificates)));
        EXPECT_EQ(verdict.code, c.code) << verdict.message;
        EXPECT_EQ(verdict.status, c.status);
    }
}

// A thousand certificates, the signer last and nothing naming it: each key is tried once and
// the request ends with the signer found.
TEST_F(SignerCertificateTest, AThousandCarriedCertificatesFinish) {
    std::string certificates;
    for (int i = 0; i < 999; ++i) {
        CertificateSpec spec = validFor(named("Filler"), -2 * kDay, -kDay);
        spec.serial = 1000 + i;
        certificates += certificateElement(hierarchy_.issue(spec));
    }
    certificates += certificateElement(signer_);
    const Verdict verdict = verdictOf(withKeyInfo(sign(), x509Data(certificates)));
    EXPECT_EQ(verdict.code, 1) << verdict.message;
    EXPECT_EQ(verdict.status, "111X");
}

}  // namespace
}  // namespace notar2::test
