// The test authority checked with OpenSSL itself: what it makes must mean to OpenSSL what
// was asked for, since the toolkit's own verdicts are compared against OpenSSL's later.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OpenSslPtr.h"
#include "ScratchDir.h"
#include "TestPki.h"

namespace notar2::test {
namespace {

template <typename T, auto Free>
using Ptr = OpenSslPtr<T, Free>;

using BignumPtr = Ptr<BIGNUM, BN_free>;
using BioPtr = Ptr<BIO, BIO_free_all>;
using CrlPtr = Ptr<X509_CRL, X509_CRL_free>;
using DistPointsPtr = Ptr<CRL_DIST_POINTS, CRL_DIST_POINTS_free>;
using ExtendedKeyUsagePtr = Ptr<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>;
using IntegerPtr = Ptr<ASN1_INTEGER, ASN1_INTEGER_free>;
using KeyPtr = Ptr<EVP_PKEY, EVP_PKEY_free>;
using StoreCtxPtr = Ptr<X509_STORE_CTX, X509_STORE_CTX_free>;
using StorePtr = Ptr<X509_STORE, X509_STORE_free>;
using X509Ptr = Ptr<X509, X509_free>;

struct OpenSslFree {
    void operator()(char* p) const { OPENSSL_free(p); }
};
struct X509StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};

CrlPtr parseCrl(const std::vector<unsigned char>& der) {
    const unsigned char* in = der.data();
    return CrlPtr(d2i_X509_CRL(nullptr, &in, static_cast<long>(der.size())));
}

// The URIs of each CRL distribution point of `cert`; empty without the extension.
std::vector<std::vector<std::string>> distributionPointsOf(X509* cert) {
    std::vector<std::vector<std::string>> result;
    const DistPointsPtr points(static_cast<CRL_DIST_POINTS*>(
        X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr)));
    for (int i = 0; points && i < sk_DIST_POINT_num(points.get()); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
        std::vector<std::string> uris;
        if (point->distpoint != nullptr && point->distpoint->type == 0) {
            const GENERAL_NAMES* names = point->distpoint->name.fullname;
            for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
                const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, j);
                int type = 0;
                const auto* uri =
                    static_cast<const ASN1_STRING*>(GENERAL_NAME_get0_value(name, &type));
                EXPECT_EQ(type, GEN_URI);
                uris.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                                  static_cast<std::size_t>(ASN1_STRING_length(uri)));
            }
        }
        result.push_back(uris);
    }
    return result;
}

// Dotted OIDs of the extended key usages of `cert`.
std::vector<std::string> extendedKeyUsagesOf(X509* cert) {
    std::vector<std::string> result;
    const ExtendedKeyUsagePtr usages(static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr)));
    for (int i = 0; usages && i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        char oid[80];
        OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(usages.get(), i), 1);
        result.emplace_back(oid);
    }
    return result;
}

// Whether the authority key identifier of `cert` names the subject key of `issuer`.
bool keyIdsLink(X509* cert, X509* issuer) {
    const ASN1_OCTET_STRING* authority = X509_get0_authority_key_id(cert);
    const ASN1_OCTET_STRING* subject = X509_get0_subject_key_id(issuer);
    return authority != nullptr && subject != nullptr &&
           ASN1_OCTET_STRING_cmp(authority, subject) == 0;
}

long validitySeconds(X509* cert) {
    int days = 0;
    int seconds = 0;
    EXPECT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert), X509_get0_notAfter(cert)),
              1);
    return days * kDay + seconds;
}

TEST(SupportPkiTest, CertificatesCarryTheRequestedFields) {
    const TestHierarchy hierarchy;
    struct Case {
        const char* name;
        std::function<void(CertificateSpec&)> tweak;
        std::vector<std::vector<std::string>> expectedPoints;
        std::vector<std::string> expectedUsages;
        std::string expectedSerial;  // decimal; "" for a random one
    };
    const std::vector<Case> cases = {
        {"plain", [](CertificateSpec&) {}, {}, {}, ""},
        {"one point, one uri",
         [](CertificateSpec& s) { s.crlDistributionPoints = {{"http://127.0.0.1:1/a.crl"}}; },
         {{"http://127.0.0.1:1/a.crl"}},
         {},
         ""},
        {"one point, two uris in order",
         [](CertificateSpec& s) {
             s.crlDistributionPoints = {{"ldap://dir.example/cn=CA", "http://127.0.0.1:1/b.crl"}};
         },
         {{"ldap://dir.example/cn=CA", "http://127.0.0.1:1/b.crl"}},
         {},
         ""},
        {"two points",
         [](CertificateSpec& s) {
             s.crlDistributionPoints = {{"http://a/1.crl"}, {"http://b/2.crl"}};
         },
         {{"http://a/1.crl"}, {"http://b/2.crl"}},
         {},
         ""},
        {"point without uri",
         [](CertificateSpec& s) {
             s.crlDistributionPoints = {{"http://a/1.crl"}, {}};
         },
         {{"http://a/1.crl"}, {}},
         {},
         ""},
        {"key usages by name and oid",
         [](CertificateSpec& s) {
             s.extendedKeyUsages = {"codeSigning", "emailProtection", "1.2.3.4.5"};
         },
         {},
         {"1.3.6.1.5.5.7.3.3", "1.3.6.1.5.5.7.3.4", "1.2.3.4.5"},
         ""},
        {"decimal serial", [](CertificateSpec& s) { s.serial = 4711; }, {}, {}, "4711"},
        {"hex serial", [](CertificateSpec& s) { s.serialHex = "01a2"; }, {}, {}, "418"},
        {"hex serial with top bit", [](CertificateSpec& s) { s.serialHex = "ff"; }, {}, {}, "255"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CertificateSpec spec = named("Alice");
        c.tweak(spec);
        const TestCertificate cert = hierarchy.issue(spec);
        X509* x = cert.x509();
        ASSERT_NE(x, nullptr);

        EXPECT_EQ(X509_get_version(x), X509_VERSION_3);
        EXPECT_EQ(X509_get_signature_nid(x), NID_sha256WithRSAEncryption);
        EXPECT_EQ(X509_check_issued(hierarchy.intermediate.x509(), x), X509_V_OK);
        EXPECT_TRUE(keyIdsLink(x, hierarchy.intermediate.x509()));
        EXPECT_EQ(X509_check_ca(x), 0);
        EXPECT_EQ(X509_get_key_usage(x),
                  static_cast<uint32_t>(KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION));
        EXPECT_EQ(validitySeconds(x), spec.notAfterOffset - spec.notBeforeOffset);
        EXPECT_EQ(cert.commonName(), "Alice");
        EXPECT_EQ(distributionPointsOf(x), c.expectedPoints);
        EXPECT_EQ(extendedKeyUsagesOf(x), c.expectedUsages);
        if (c.expectedSerial.empty()) {
            const BignumPtr serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr));
            EXPECT_FALSE(BN_is_negative(serial.get()));
            EXPECT_FALSE(BN_is_zero(serial.get()));
        } else {
            EXPECT_EQ(cert.serialDecimal(), c.expectedSerial);
        }
    }

    // The CA certificates of the hierarchy.
    for (const TestCertificate* ca : {&hierarchy.root, &hierarchy.intermediate}) {
        EXPECT_EQ(X509_check_ca(ca->x509()), 1);
        EXPECT_EQ(X509_get_key_usage(ca->x509()),
                  static_cast<uint32_t>(KU_KEY_CERT_SIGN | KU_CRL_SIGN));
        EXPECT_TRUE(keyIdsLink(ca->x509(), hierarchy.root.x509()));
    }
    EXPECT_EQ(X509_check_issued(hierarchy.root.x509(), hierarchy.root.x509()), X509_V_OK);
    EXPECT_EQ(validitySeconds(hierarchy.root.x509()), 2 * kDay + 10 * 365 * kDay);
    EXPECT_EQ(validitySeconds(hierarchy.intermediate.x509()), kDay + 5 * 365 * kDay);
    EXPECT_TRUE(distributionPointsOf(hierarchy.intermediate.x509()).empty());
    const TestHierarchy withCrl("http://127.0.0.1:1/intermediate.crl");
    EXPECT_EQ(distributionPointsOf(withCrl.intermediate.x509()),
              (std::vector<std::vector<std::string>>{{"http://127.0.0.1:1/intermediate.crl"}}));
}

TEST(SupportPkiTest, EncodingsAndKeysAgree) {
    const TestHierarchy hierarchy;
    const TestCertificate alice = hierarchy.issue(named("Alice"));
    const std::vector<unsigned char> der = alice.der();

    // PEM, Base64 and the thumbprint all describe the same DER.
    const std::string pem = alice.pem();
    EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0U);
    const BioPtr pemBio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    const X509Ptr fromPem(PEM_read_bio_X509(pemBio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(fromPem);
    EXPECT_EQ(X509_cmp(fromPem.get(), alice.x509()), 0);

    const std::string base64 = alice.base64Der();
    EXPECT_EQ(base64.find_first_of("\r\n"), std::string::npos);
    std::vector<unsigned char> decoded(base64.size());
    const int decodedLength =
        EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                        static_cast<int>(base64.size()));
    ASSERT_GE(decodedLength, static_cast<int>(der.size()));
    decoded.resize(der.size());  // EVP_DecodeBlock keeps the padding's zero bytes
    EXPECT_EQ(decoded, der);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    ASSERT_EQ(X509_digest(alice.x509(), EVP_sha1(), digest, &digestLength), 1);
    std::string expectedThumbprint;
    for (unsigned int i = 0; i < digestLength; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        expectedThumbprint += byte;
    }
    EXPECT_EQ(alice.thumbprintHex(), expectedThumbprint);
    EXPECT_EQ(alice.thumbprintHex().size(), 40U);

    // The key is unencrypted PKCS#8 and belongs to the certificate.
    const std::string keyPem = alice.keyPem();
    EXPECT_EQ(keyPem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0U);
    const BioPtr keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
    const KeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(key);
    EXPECT_EQ(X509_check_private_key(alice.x509(), key.get()), 1);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);

    const TestCertificate publicOnly = alice.withoutKey();
    EXPECT_EQ(publicOnly.key(), nullptr);
    EXPECT_EQ(publicOnly.keyPem(), "");
    EXPECT_EQ(publicOnly.der(), der);

    // Keys: a chain never repeats one, distinct names get distinct keys, the same name
    // shares its key unless a fresh one is asked for.
    const TestCertificate bob = hierarchy.issue(named("Bob"));
    const TestCertificate aliceAgain = hierarchy.issue(named("Alice"));
    CertificateSpec impostorRequest = named("Alice");
    impostorRequest.freshKey = true;
    const TestCertificate impostor = hierarchy.issue(impostorRequest);
    CertificateSpec selfIssuedRequest;
    selfIssuedRequest.commonName = TestHierarchy::kIntermediateName;
    selfIssuedRequest.isCA = true;
    const TestCertificate selfIssued = hierarchy.issue(selfIssuedRequest);
    const std::vector<const TestCertificate*> distinct = {
        &hierarchy.root, &hierarchy.intermediate, &alice, &bob, &impostor, &selfIssued};
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = i + 1; j < distinct.size(); ++j) {
            EXPECT_NE(EVP_PKEY_eq(distinct[i]->key(), distinct[j]->key()), 1)
                << distinct[i]->commonName() << " / " << distinct[j]->commonName();
        }
    }
    EXPECT_EQ(EVP_PKEY_eq(alice.key(), aliceAgain.key()), 1);
    EXPECT_NE(alice.serialDecimal(), aliceAgain.serialDecimal());

    CertificateSpec noIssuerKey = named("Carol");
    noIssuerKey.issuer = &publicOnly;
    EXPECT_THROW(makeCertificate(noIssuerKey), std::invalid_argument);
    CertificateSpec badUsage = named("Carol");
    badUsage.extendedKeyUsages = {"noSuchUsage"};
    EXPECT_THROW(hierarchy.issue(badUsage), std::invalid_argument);
}

TEST(SupportPkiTest, EllipticKeysOnTheChosenCurve) {
    const TestHierarchy hierarchy;
    const struct {
        const char* curve;
        const char* groupName;  // as OpenSSL names the group
        int bits;
    } kCurves[] = {
        {"P-256", "prime256v1", 256},
        {"P-384", "secp384r1", 384},
        {"P-521", "secp521r1", 521},
    };
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.curve);
        const TestCertificate cert = hierarchy.issue(withEllipticKey(named("Eve"), c.curve));
        ASSERT_EQ(EVP_PKEY_get_base_id(cert.key()), EVP_PKEY_EC);
        char group[64] = {};
        ASSERT_EQ(EVP_PKEY_get_group_name(cert.key(), group, sizeof group, nullptr), 1);
        EXPECT_STREQ(group, c.groupName);
        EXPECT_EQ(EVP_PKEY_get_bits(cert.key()), c.bits);
        EXPECT_EQ(X509_check_private_key(cert.x509(), cert.key()), 1);
        EXPECT_EQ(X509_verify(cert.x509(), X509_get0_pubkey(hierarchy.intermediate.x509())), 1);
        EXPECT_EQ(X509_get_key_usage(cert.x509()), KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION);

        const std::string keyPem = cert.keyPem();
        EXPECT_EQ(keyPem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0U);
        const BioPtr keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
        const KeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        ASSERT_TRUE(key);
        EXPECT_EQ(EVP_PKEY_eq(key.get(), cert.key()), 1);
    }

    // One name, a key per kind: the RSA certificate of the same name keeps its own.
    const TestCertificate rsa = hierarchy.issue(named("Eve"));
    const TestCertificate p256 = hierarchy.issue(withEllipticKey(named("Eve")));
    const TestCertificate p384 = hierarchy.issue(withEllipticKey(named("Eve"), "P-384"));
    EXPECT_EQ(EVP_PKEY_get_base_id(rsa.key()), EVP_PKEY_RSA);
    EXPECT_NE(EVP_PKEY_eq(p256.key(), p384.key()), 1);
    EXPECT_EQ(EVP_PKEY_eq(p256.key(), hierarchy.issue(withEllipticKey(named("Eve"))).key()), 1);

    // An elliptic CA signs certificates and CRLs that OpenSSL accepts.
    CertificateSpec caSpec = withEllipticKey(named("EC CA"), "P-384");
    caSpec.isCA = true;
    caSpec.issuer = &hierarchy.root;
    const TestCertificate ca = makeCertificate(caSpec);
    CertificateSpec childSpec = named("RSA Child");
    childSpec.issuer = &ca;
    const TestCertificate child = makeCertificate(childSpec);
    EXPECT_EQ(X509_verify(child.x509(), X509_get0_pubkey(ca.x509())), 1);
    const CrlPtr crl = parseCrl(makeCrl(crlOf(ca, {&child})));
    ASSERT_TRUE(crl);
    EXPECT_EQ(X509_CRL_verify(crl.get(), X509_get0_pubkey(ca.x509())), 1);

    EXPECT_THROW(hierarchy.issue(withEllipticKey(named("Eve"), "P-999")), std::invalid_argument);
}

TEST(SupportPkiTest, CertifiesAPublicKeyMadeElsewhere) {
    const TestHierarchy hierarchy;
    // Keys as a token hands them out: only the public half leaves it.
    const auto publicHalf = [](EVP_PKEY* pair) {
        unsigned char* der = nullptr;
        const int length = i2d_PUBKEY(pair, &der);
        const unsigned char* in = der;
        EVP_PKEY* key = d2i_PUBKEY(nullptr, &in, length);
        OPENSSL_free(der);
        return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
    };
    const KeyPtr rsaPair(EVP_RSA_gen(2048));
    const KeyPtr ecPair(EVP_EC_gen("P-256"));
    for (EVP_PKEY* pair : {rsaPair.get(), ecPair.get()}) {
        SCOPED_TRACE(EVP_PKEY_get_base_id(pair));
        CertificateSpec spec = named("On a token");
        spec.publicKey = publicHalf(pair);
        const TestCertificate cert = hierarchy.issue(spec);
        EXPECT_EQ(cert.key(), nullptr);
        EXPECT_EQ(cert.keyPem(), "");
        EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(cert.x509()), pair), 1);
        EXPECT_EQ(X509_check_private_key(cert.x509(), pair), 1);
        EXPECT_EQ(X509_verify(cert.x509(), X509_get0_pubkey(hierarchy.intermediate.x509())), 1);
    }

    // Nothing can sign a self-signed certificate for a bare public key.
    CertificateSpec selfSigned = named("Alone");
    selfSigned.publicKey = publicHalf(rsaPair.get());
    EXPECT_THROW(makeCertificate(selfSigned), std::invalid_argument);
}

TEST(SupportPkiTest, CrlCarriesNumberTimesAndRevokedSerials) {
    const TestHierarchy hierarchy;
    const TestCertificate alice = hierarchy.issue(named("Alice"));
    const TestCertificate bob = hierarchy.issue(named("Bob"));

    CrlSpec spec;
    spec.issuer = &hierarchy.intermediate;
    spec.revoked = {&alice, &bob};
    spec.crlNumber = 42;
    spec.thisUpdateOffset = -kHour;
    spec.nextUpdateOffset = 2 * kDay;
    const std::vector<unsigned char> der = makeCrl(spec);
    const CrlPtr crl = parseCrl(der);
    ASSERT_TRUE(crl);

    EXPECT_EQ(X509_CRL_get_version(crl.get()), X509_CRL_VERSION_2);
    EXPECT_EQ(X509_CRL_get_signature_nid(crl.get()), NID_sha256WithRSAEncryption);
    EXPECT_EQ(X509_NAME_cmp(X509_CRL_get_issuer(crl.get()),
                            X509_get_subject_name(hierarchy.intermediate.x509())),
              0);
    EXPECT_EQ(X509_CRL_verify(crl.get(), X509_get0_pubkey(hierarchy.intermediate.x509())), 1);
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_CRL_get0_lastUpdate(crl.get()),
                             X509_CRL_get0_nextUpdate(crl.get())),
              1);
    EXPECT_EQ(days * kDay + seconds, 2 * kDay + kHour);

    const IntegerPtr number(static_cast<ASN1_INTEGER*>(
        X509_CRL_get_ext_d2i(crl.get(), NID_crl_number, nullptr, nullptr)));
    ASSERT_TRUE(number);
    EXPECT_EQ(ASN1_INTEGER_get(number.get()), 42);

    std::set<std::string> revoked;
    const STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(crl.get());
    for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
        const BignumPtr serial(ASN1_INTEGER_to_BN(
            X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(entries, i)), nullptr));
        const std::unique_ptr<char, OpenSslFree> text(BN_bn2dec(serial.get()));
        revoked.insert(text.get());
    }
    EXPECT_EQ(revoked, (std::set<std::string>{alice.serialDecimal(), bob.serialDecimal()}));

    const std::string pem = crlPem(der);
    EXPECT_EQ(pem.rfind("-----BEGIN X509 CRL-----\n", 0), 0U);

    spec.corruptSignature = true;
    const CrlPtr corrupt = parseCrl(makeCrl(spec));
    ASSERT_TRUE(corrupt);
    EXPECT_NE(X509_CRL_verify(corrupt.get(), X509_get0_pubkey(hierarchy.intermediate.x509())), 1);
}

// What a chain is worth to OpenSSL, the reference for the toolkit's own chain checks.
TEST(SupportPkiTest, OpenSslVerdictsOnChains) {
    struct Setup {
        TestCertificate leaf;
        std::vector<TestCertificate> trusted;
        std::vector<TestCertificate> untrusted;
        std::vector<std::vector<unsigned char>> crls;
        unsigned long flags = 0;
    };
    struct Case {
        const char* name;
        std::function<Setup(const TestHierarchy&)> setup;
        int expectedError;
        int expectedDepth;  // of the error; ignored for X509_V_OK
    };
    auto leafWith = [](const TestHierarchy& h, const std::function<void(CertificateSpec&)>& tweak) {
        CertificateSpec spec = named("Alice");
        tweak(spec);
        return h.issue(spec);
    };
    auto crlOf = [](const TestHierarchy& h, const TestCertificate* revoked,
                    const std::function<void(CrlSpec&)>& tweak) {
        CrlSpec spec;
        spec.issuer = &h.intermediate;
        if (revoked != nullptr) {
            spec.revoked = {revoked};
        }
        tweak(spec);
        return makeCrl(spec);
    };
    auto noTweak = [](auto&) {};
    auto corruptRoot = [] {
        CertificateSpec spec;
        spec.commonName = "Corrupt Root CA";
        spec.isCA = true;
        spec.corruptSignature = true;
        return makeCertificate(spec);
    };
    const unsigned long crlCheck = X509_V_FLAG_CRL_CHECK;

    const std::vector<Case> cases = {
        {"complete chain",
         [&](const TestHierarchy& h) {
             return Setup{h.issue(named("Alice")), {h.root}, {h.intermediate}, {}, 0};
         },
         X509_V_OK, 0},
        {"expired leaf",
         [&](const TestHierarchy& h) {
             return Setup{leafWith(h,
                                   [](CertificateSpec& s) {
                                       s.notBeforeOffset = -2 * kDay;
                                       s.notAfterOffset = -kHour;
                                   }),
                          {h.root},
                          {h.intermediate},
                          {},
                          0};
         },
         X509_V_ERR_CERT_HAS_EXPIRED, 0},
        {"leaf not yet valid",
         [&](const TestHierarchy& h) {
             return Setup{leafWith(h,
                                   [](CertificateSpec& s) {
                                       s.notBeforeOffset = kHour;
                                       s.notAfterOffset = kDay;
                                   }),
                          {h.root},
                          {h.intermediate},
                          {},
                          0};
         },
         X509_V_ERR_CERT_NOT_YET_VALID, 0},
        {"corrupt leaf signature",
         [&](const TestHierarchy& h) {
             return Setup{leafWith(h, [](CertificateSpec& s) { s.corruptSignature = true; }),
                          {h.root},
                          {h.intermediate},
                          {},
                          0};
         },
         X509_V_ERR_CERT_SIGNATURE_FAILURE, 0},
        {"intermediate missing",
         [&](const TestHierarchy& h) {
             return Setup{h.issue(named("Alice")), {h.root}, {}, {}, 0};
         },
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0},
        {"root present but not trusted",
         [&](const TestHierarchy& h) {
             return Setup{h.issue(named("Alice")), {}, {h.intermediate, h.root}, {}, 0};
         },
         X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, 2},
        {"self-signed leaf, not trusted",
         [&](const TestHierarchy&) {
             return Setup{makeCertificate(named("Alice")), {}, {}, {}, 0};
         },
         X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, 0},
        {"only the intermediate trusted",
         [&](const TestHierarchy& h) {
             return Setup{h.issue(named("Alice")), {h.intermediate}, {}, {}, 0};
         },
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, 1},
        {"only the intermediate trusted, partial chains allowed",
         [&](const TestHierarchy& h) {
             return Setup{
                 h.issue(named("Alice")), {h.intermediate}, {}, {}, X509_V_FLAG_PARTIAL_CHAIN};
         },
         X509_V_OK, 0},
        {"impostor root with the same name",
         [&](const TestHierarchy& h) {
             CertificateSpec spec;
             spec.commonName = TestHierarchy::kRootName;
             spec.isCA = true;
             spec.freshKey = true;
             return Setup{
                 h.issue(named("Alice")), {makeCertificate(spec)}, {h.intermediate}, {}, 0};
         },
         // Issuers are matched by key identifier too, so the impostor is no candidate.
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 1},
        {"trusted root with a corrupt signature",
         [&](const TestHierarchy&) {
             const TestCertificate root = corruptRoot();
             CertificateSpec leaf = named("Alice");
             leaf.issuer = &root;
             return Setup{makeCertificate(leaf), {root}, {}, {}, 0};
         },
         // A trust anchor's own signature is not checked unless asked for.
         X509_V_OK, 0},
        {"trusted root with a corrupt signature, self-signatures checked",
         [&](const TestHierarchy&) {
             const TestCertificate root = corruptRoot();
             CertificateSpec leaf = named("Alice");
             leaf.issuer = &root;
             return Setup{makeCertificate(leaf), {root}, {}, {}, X509_V_FLAG_CHECK_SS_SIGNATURE};
         },
         X509_V_ERR_CERT_SIGNATURE_FAILURE, 1},
        {"revoked",
         [&](const TestHierarchy& h) {
             const TestCertificate leaf = h.issue(named("Alice"));
             return Setup{leaf, {h.root}, {h.intermediate}, {crlOf(h, &leaf, noTweak)}, crlCheck};
         },
         X509_V_ERR_CERT_REVOKED, 0},
        {"another certificate revoked",
         [&](const TestHierarchy& h) {
             const TestCertificate other = h.issue(named("Bob"));
             return Setup{h.issue(named("Alice")),
                          {h.root},
                          {h.intermediate},
                          {crlOf(h, &other, noTweak)},
                          crlCheck};
         },
         X509_V_OK, 0},
        {"no CRL",
         [&](const TestHierarchy& h) {
             return Setup{h.issue(named("Alice")), {h.root}, {h.intermediate}, {}, crlCheck};
         },
         X509_V_ERR_UNABLE_TO_GET_CRL, 0},
        {"corrupt CRL signature",
         [&](const TestHierarchy& h) {
             return Setup{h.issue(named("Alice")),
                          {h.root},
                          {h.intermediate},
                          {crlOf(h, nullptr, [](CrlSpec& s) { s.corruptSignature = true; })},
                          crlCheck};
         },
         X509_V_ERR_CRL_SIGNATURE_FAILURE, 0},
        {"CRL past its next update",
         [&](const TestHierarchy& h) {
             return Setup{h.issue(named("Alice")),
                          {h.root},
                          {h.intermediate},
                          {crlOf(h, nullptr,
                                 [](CrlSpec& s) {
                                     s.thisUpdateOffset = -2 * kDay;
                                     s.nextUpdateOffset = -kDay;
                                 })},
                          crlCheck};
         },
         X509_V_ERR_CRL_HAS_EXPIRED, 0},
        {"CRL checks all the way up, no CRL of the root",
         [&](const TestHierarchy& h) {
             return Setup{h.issue(named("Alice")),
                          {h.root},
                          {h.intermediate},
                          {crlOf(h, nullptr, noTweak)},
                          crlCheck | X509_V_FLAG_CRL_CHECK_ALL};
         },
         X509_V_ERR_UNABLE_TO_GET_CRL, 1},
    };

    const TestHierarchy hierarchy;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Setup setup = c.setup(hierarchy);

        const StorePtr store(X509_STORE_new());
        ASSERT_TRUE(store);
        for (const auto& cert : setup.trusted) {
            ASSERT_EQ(X509_STORE_add_cert(store.get(), cert.x509()), 1);
        }
        for (const auto& der : setup.crls) {
            const CrlPtr crl = parseCrl(der);
            ASSERT_TRUE(crl);
            ASSERT_EQ(X509_STORE_add_crl(store.get(), crl.get()), 1);
        }
        ASSERT_EQ(X509_STORE_set_flags(store.get(), setup.flags), 1);
        const std::unique_ptr<STACK_OF(X509), X509StackFree> untrusted(sk_X509_new_null());
        for (const auto& cert : setup.untrusted) {
            ASSERT_GT(sk_X509_push(untrusted.get(), cert.x509()), 0);
        }

        const StoreCtxPtr context(X509_STORE_CTX_new());
        ASSERT_EQ(
            X509_STORE_CTX_init(context.get(), store.get(), setup.leaf.x509(), untrusted.get()), 1);
        const int verified = X509_verify_cert(context.get());
        const int error = X509_STORE_CTX_get_error(context.get());
        EXPECT_EQ(error, c.expectedError) << X509_verify_cert_error_string(error);
        EXPECT_EQ(verified == 1, c.expectedError == X509_V_OK);
        if (c.expectedError != X509_V_OK) {
            EXPECT_EQ(X509_STORE_CTX_get_error_depth(context.get()), c.expectedDepth);
        }
    }
}

TEST(SupportStoreTest, FilesHaveTheDocumentedLayoutAndModes) {
    const ScratchDir scratch;
    const TestHierarchy hierarchy;
    const TestCertificate alice = hierarchy.issue(named("Alice"));
    const TestCertificate bob = hierarchy.issue(named("Bob"));
    const std::vector<unsigned char> crl = makeCrl({&hierarchy.intermediate, {&bob}});

    TestStore store(scratch.path() / "store");
    hierarchy.install(store);
    store.addToMy(alice, "alice");
    store.addToMy(bob, "bob", false);
    store.addToCa(hierarchy.intermediate, "intermediate-der", true);
    store.addCrl(crl, "intermediate");
    store.addRaw("CA", "broken.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n");
    store.addRaw("MY", "broken.pem", "garbage");

    namespace fs = std::filesystem;
    auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto bytes = [](const std::vector<unsigned char>& der) {
        return std::string(der.begin(), der.end());
    };

    struct Expected {
        const char* file;
        unsigned mode;
        std::string content;
    };
    const std::vector<Expected> expected = {
        {"MY/alice.pem", 0600, alice.pem() + alice.keyPem()},
        {"MY/bob.pem", 0600, bob.pem()},
        {"MY/broken.pem", 0600, "garbage"},
        {"CA/intermediate.pem", 0644, hierarchy.intermediate.pem()},
        {"CA/intermediate-der.der", 0644, bytes(hierarchy.intermediate.der())},
        {"CA/intermediate.crl", 0644, bytes(crl)},
        {"CA/broken.pem", 0644, "-----BEGIN CERTIFICATE-----\nnot base64\n"},
        {"ROOT/root.pem", 0644, hierarchy.root.pem()},
    };
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(store.root())) {
        if (entry.is_regular_file()) {
            files.insert(entry.path().lexically_relative(store.root()).string());
        }
    }
    std::set<std::string> expectedFiles;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        expectedFiles.insert(e.file);
        EXPECT_EQ(mode(store.root() / e.file), e.mode);
        EXPECT_EQ(read(store.root() / e.file), e.content);
    }
    EXPECT_EQ(files, expectedFiles);
    for (const char* folder : {"", "MY", "CA", "ROOT"}) {
        EXPECT_EQ(mode(store.root() / folder), 0700U) << folder;
    }
    EXPECT_EQ(store.root(), scratch.path() / "store");
    const char* storeDir = std::getenv("NOTAR2_STORE_DIR");  // where the toolkit looks
    ASSERT_NE(storeDir, nullptr);
    EXPECT_EQ(store.root().string(), storeDir);
}

}  // namespace
}  // namespace notar2::test
