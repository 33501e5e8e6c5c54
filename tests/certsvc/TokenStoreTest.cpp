// Keys on tokens through the real certificate services library, loaded by file name, over
// SoftHSM2 tokens filled with the same tools a user has: what "MY" lists, signing on the
// token, PIN mistakes, a token pulled out, and modules that cannot be used.
#include <gtest/gtest.h>
#include <notar2/DynamicLibrary.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "SoftHsm.h"
#include "notar2/certsvc.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr const char* kPin = "1234";

// The library's exports bound by name.  Unloading it finalises the module it loaded, so
// every test starts with a module of its own.
#define NOTAR2_BIND(name) decltype(&::name) name = library.symbol<decltype(&::name)>(#name)
struct Certsvc {
    DynamicLibrary library{NOTAR2_CERTSVC_LIBRARY};
    NOTAR2_BIND(GetLastError);
    NOTAR2_BIND(CertOpenSystemStoreA);
    NOTAR2_BIND(CertCloseStore);
    NOTAR2_BIND(CertEnumCertificatesInStore);
    NOTAR2_BIND(CertFindCertificateInStore);
    NOTAR2_BIND(CertAddEncodedCertificateToStore);
    NOTAR2_BIND(CertDeleteCertificateFromStore);
    NOTAR2_BIND(CertDuplicateCertificateContext);
    NOTAR2_BIND(CertFreeCertificateContext);
    NOTAR2_BIND(CertGetNameStringA);
    NOTAR2_BIND(CertGetCertificateContextProperty);
    NOTAR2_BIND(CertGetCertificateChain);
    NOTAR2_BIND(CertFreeCertificateChain);
    NOTAR2_BIND(CertSetPrivateKey);
    NOTAR2_BIND(CertGetTokenInfo);
    NOTAR2_BIND(CertEnumTokens);
    NOTAR2_BIND(CryptAcquireCertificatePrivateKey);
    NOTAR2_BIND(CryptReleaseContext);
    NOTAR2_BIND(CryptGetUserKey);
    NOTAR2_BIND(CryptDestroyKey);
    NOTAR2_BIND(CryptGetKeyObject);
    NOTAR2_BIND(CryptGetTokenInfo);
    NOTAR2_BIND(CryptSetProvParam);
    NOTAR2_BIND(CryptSignDigest);

    // The common names of the store's certificates, in enumeration order.
    std::vector<std::string> names(HCERTSTORE store) const {
        std::vector<std::string> result;
        for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
             c = CertEnumCertificatesInStore(store, c)) {
            char name[256];
            CertGetNameStringA(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
            result.push_back(name);
        }
        return result;
    }

    PCCERT_CONTEXT find(HCERTSTORE store, const TestCertificate& cert) const {
        unsigned char hash[20];
        const std::vector<unsigned char> der = cert.der();
        EVP_Digest(der.data(), der.size(), hash, nullptr, EVP_sha1(), nullptr);
        CRYPT_DATA_BLOB blob{sizeof hash, hash};
        return CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SHA1_HASH, &blob, nullptr);
    }

    bool hasKeyProperty(PCCERT_CONTEXT cert) const {
        uint32_t size = 0;
        return CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size);
    }
};
#undef NOTAR2_BIND

// A provider context and its signature key, released in order.
struct SigningKey {
    const Certsvc& api;
    HCRYPTPROV prov = 0;
    HCRYPTKEY key = 0;

    SigningKey(const Certsvc& certsvc, PCCERT_CONTEXT cert) : api(certsvc) {
        uint32_t keySpec = 0;
        int callerFrees = 0;
        if (api.CryptAcquireCertificatePrivateKey(cert, 0, nullptr, &prov, &keySpec,
                                                  &callerFrees) &&
            !api.CryptGetUserKey(prov, keySpec, &key)) {
            key = 0;
        }
    }
    ~SigningKey() {
        if (key != 0) {
            api.CryptDestroyKey(key);
        }
        if (prov != 0) {
            api.CryptReleaseContext(prov, 0);
        }
    }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    int login(const char* pin) const {
        return api.CryptSetProvParam(prov, PP_SIGNATURE_PIN,
                                     reinterpret_cast<const unsigned char*>(pin), 0);
    }
    // Signs the digest of `data`; empty when the library refuses, with its last error.
    std::vector<unsigned char> sign(uint32_t algorithm, const EVP_MD* md,
                                    const std::string& data) const {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr);
        uint32_t size = 0;
        if (!api.CryptSignDigest(key, algorithm, digest, length, nullptr, &size)) {
            return {};
        }
        std::vector<unsigned char> signature(size);
        if (!api.CryptSignDigest(key, algorithm, digest, length, signature.data(), &size)) {
            return {};
        }
        signature.resize(size);
        return signature;
    }
};

// Checks a signature of `data` as a verifier would, with the certificate's public key: RSA
// PKCS #1 v1.5, or ECDSA with r and s side by side.
bool verifies(X509* cert, const EVP_MD* md, const std::string& data,
              std::vector<unsigned char> signature) {
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
        const std::size_t width = signature.size() / 2;
        ECDSA_SIG* sig = ECDSA_SIG_new();
        ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), static_cast<int>(width), nullptr),
                       BN_bin2bn(signature.data() + width, static_cast<int>(width), nullptr));
        unsigned char* der = nullptr;
        const int length = i2d_ECDSA_SIG(sig, &der);
        ECDSA_SIG_free(sig);
        signature.assign(der, der + length);
        OPENSSL_free(der);
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool good =
        EVP_DigestVerifyInit(context, nullptr, md, nullptr, key) == 1 &&
        EVP_DigestVerify(context, signature.data(), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(context);
    return good;
}

class TokenStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { pki_.install(store_); }

    // A key pair made on the token and a certificate for it from the test PKI written back.
    TestCertificate keyOnToken(const std::string& token, const std::string& keyType,
                               const std::string& id, const std::string& commonName) {
        hsm_.generateKeyPair(token, kPin, keyType, id, commonName);
        CertificateSpec spec = named(commonName);
        spec.publicKey = hsm_.publicKey(token, id);
        const TestCertificate cert = pki_.issue(spec);
        hsm_.writeCertificate(token, kPin, id, commonName, cert.der());
        return cert;
    }

    ScratchDir scratch_;
    SoftHsm hsm_;  // after the scratch folder, whose module setting it overrides
    TestStore store_{scratch_.path() / "store"};
    TestHierarchy pki_;
};

TEST_F(TokenStoreTest, TokenCertificatesFollowTheFileOnesInTokenOrder) {
    store_.addToMy(pki_.issue(named("File A")), "a");
    store_.addToMy(pki_.issue(named("File B")), "b", false);
    hsm_.initToken("Alpha", "87654321", kPin);
    hsm_.initToken("Beta", "87654321", kPin);
    // Ids out of order on purpose: the listing orders by CKA_ID, not by creation.
    const TestCertificate alphaRsa = keyOnToken("Alpha", "rsa:2048", "02", "Alpha RSA");
    keyOnToken("Alpha", "EC:prime256v1", "01", "Alpha EC");
    keyOnToken("Beta", "rsa:2048", "0c", "Beta RSA");
    const TestCertificate someoneElse = pki_.issue(named("Beta foreign"));
    hsm_.writeCertificate("Beta", kPin, "0b", "foreign", someoneElse.der());

    const Certsvc api;
    ASSERT_TRUE(api.library) << api.library.error();
    std::map<std::string, std::string> serials;  // label -> serial
    CERT_TOKEN_INFO token{};
    for (uint32_t i = 0; api.CertEnumTokens(i, &token); ++i) {
        serials[token.label] = token.serialNumber;
        EXPECT_STREQ(token.manufacturer, "SoftHSM project");
        EXPECT_STREQ(token.modulePath, SoftHsm::kModulePath);
        EXPECT_EQ(token.flags & CERT_TOKEN_LOGIN_REQUIRED, CERT_TOKEN_LOGIN_REQUIRED);
    }
    EXPECT_EQ(api.GetLastError(), CRYPT_E_NOT_FOUND);  // past the last one
    ASSERT_EQ(serials.size(), 2u);  // the blank slot SoftHSM always offers is not a token

    const struct {
        const char* name;
        const char* token;
        bool hasKey;
    } kTokenRows[] = {
        {"Alpha EC", "Alpha", true},
        {"Alpha RSA", "Alpha", true},
        {"Beta foreign", "Beta", false},
        {"Beta RSA", "Beta", true},
    };
    std::vector<std::string> expected = {"File A", "File B"};
    const bool alphaFirst = serials["Alpha"] < serials["Beta"];
    for (const char* label :
         alphaFirst ? std::vector{"Alpha", "Beta"} : std::vector{"Beta", "Alpha"}) {
        for (const auto& row : kTokenRows) {
            if (std::strcmp(row.token, label) == 0) {
                expected.push_back(row.name);
            }
        }
    }
    HCERTSTORE my = api.CertOpenSystemStoreA(0, "MY");
    ASSERT_NE(my, nullptr);
    EXPECT_EQ(api.names(my), expected);

    for (const auto& row : kTokenRows) {
        SCOPED_TRACE(row.name);
        PCCERT_CONTEXT found = nullptr;
        for (PCCERT_CONTEXT c = api.CertEnumCertificatesInStore(my, nullptr); c != nullptr;
             c = api.CertEnumCertificatesInStore(my, c)) {
            char name[256];
            api.CertGetNameStringA(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
            if (row.name == std::string(name)) {
                found = api.CertDuplicateCertificateContext(c);
            }
        }
        ASSERT_NE(found, nullptr);
        CERT_TOKEN_INFO info{};
        ASSERT_TRUE(api.CertGetTokenInfo(found, &info));
        EXPECT_STREQ(info.label, row.token);
        EXPECT_EQ(info.serialNumber, serials[row.token]);
        EXPECT_EQ((info.flags & CERT_TOKEN_HAS_KEY) != 0, row.hasKey);
        EXPECT_EQ(api.hasKeyProperty(found), row.hasKey);
        // A token's certificate is no file: it can be neither deleted nor given a file key.
        const std::string keyPem = pki_.issue(named("File A")).keyPem();
        EXPECT_FALSE(api.CertSetPrivateKey(found,
                                           reinterpret_cast<const unsigned char*>(keyPem.data()),
                                           static_cast<uint32_t>(keyPem.size())));
        EXPECT_FALSE(api.CertDeleteCertificateFromStore(found));  // releases it
        EXPECT_EQ(api.GetLastError(), E_INVALIDARG);
    }

    // Found by thumbprint, and its chain runs to the test root like any other.
    PCCERT_CONTEXT rsa = api.find(my, alphaRsa);
    ASSERT_NE(rsa, nullptr);
    CERT_CHAIN_PARA para{sizeof(CERT_CHAIN_PARA), {USAGE_MATCH_TYPE_AND, {0, nullptr}}};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ASSERT_TRUE(
        api.CertGetCertificateChain(nullptr, rsa, nullptr, nullptr, &para, 0, nullptr, &chain));
    EXPECT_EQ(chain->TrustStatus.dwErrorStatus, CERT_TRUST_NO_ERROR);
    EXPECT_EQ(chain->cElement, 3u);
    api.CertFreeCertificateChain(chain);
    api.CertFreeCertificateContext(rsa);

    // A file certificate has no token; one added now goes among the file ones.
    PCCERT_CONTEXT file = api.CertEnumCertificatesInStore(my, nullptr);
    EXPECT_FALSE(api.CertGetTokenInfo(file, &token));
    EXPECT_EQ(api.GetLastError(), CRYPT_E_NOT_FOUND);
    api.CertFreeCertificateContext(file);
    const std::vector<unsigned char> der = pki_.issue(named("File C")).der();
    ASSERT_TRUE(api.CertAddEncodedCertificateToStore(
        my, kEncoding, der.data(), static_cast<uint32_t>(der.size()), CERT_STORE_ADD_NEW, nullptr));
    const std::vector<std::string> after = api.names(my);
    ASSERT_EQ(after.size(), expected.size() + 1);
    EXPECT_TRUE(std::equal(expected.begin() + 2, expected.end(), after.begin() + 3));
    EXPECT_NE(std::find(after.begin(), after.begin() + 3, "File C"), after.begin() + 3);
    api.CertCloseStore(my, 0);
}

struct SignCase {
    const char* name;
    const char* keyType;  // as the token tool takes it; empty: a key in the store file
    bool ellipticFileKey;
    uint32_t algorithm;
    const EVP_MD* (*md)();
};

const SignCase kSignCases[] = {
    {"TokenRsaSha1", "rsa:2048", false, CALG_SHA1, EVP_sha1},
    {"TokenRsaSha256", "rsa:2048", false, CALG_SHA_256, EVP_sha256},
    {"TokenRsaSha384", "rsa:2048", false, CALG_SHA_384, EVP_sha384},
    {"TokenRsaSha512", "rsa:2048", false, CALG_SHA_512, EVP_sha512},
    {"TokenEcSha256", "EC:prime256v1", false, CALG_SHA_256, EVP_sha256},
    {"FileRsaSha256", "", false, CALG_SHA_256, EVP_sha256},
    {"FileEcSha256", "", true, CALG_SHA_256, EVP_sha256},
};

class TokenSignTest : public TokenStoreTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(TokenSignTest, SignsAfterLoginAndTheCertificateVerifies) {
    const SignCase& c = GetParam();
    const bool onToken = *c.keyType != '\0';
    TestCertificate cert;
    if (onToken) {
        hsm_.initToken("Signer", "87654321", kPin);
        cert = keyOnToken("Signer", c.keyType, "a1", "Token signer");
    } else {
        cert = pki_.issue(c.ellipticFileKey ? withEllipticKey(named("File signer"))
                                            : named("File signer"));
        store_.addToMy(cert, "signer");
    }
    const std::string data = "<Document>to be signed</Document>";

    const Certsvc api;
    ASSERT_TRUE(api.library) << api.library.error();
    HCERTSTORE my = api.CertOpenSystemStoreA(0, "MY");
    PCCERT_CONTEXT found = api.find(my, cert);
    ASSERT_NE(found, nullptr);
    {
        const SigningKey key(api, found);
        ASSERT_NE(key.key, 0u);
        // The engine learns the key's kind and size from the object: the certificate's key.
        auto* object = static_cast<EVP_PKEY*>(api.CryptGetKeyObject(key.key));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(EVP_PKEY_eq(object, X509_get0_pubkey(cert.x509())), 1);
        EVP_PKEY_free(object);

        CERT_TOKEN_INFO info{};
        if (onToken) {
            EXPECT_TRUE(key.sign(c.algorithm, c.md(), data).empty());
            EXPECT_EQ(api.GetLastError(), NTE_BAD_KEY_STATE);
            ASSERT_TRUE(api.CryptGetTokenInfo(key.prov, &info));
            EXPECT_STREQ(info.label, "Signer");
            EXPECT_EQ(info.flags & CERT_TOKEN_LOGIN_REQUIRED, CERT_TOKEN_LOGIN_REQUIRED);
            ASSERT_TRUE(key.login(kPin)) << std::hex << api.GetLastError();
            EXPECT_TRUE(key.login(kPin));  // logged in already: fine
        } else {
            EXPECT_FALSE(key.login(kPin));
            EXPECT_EQ(api.GetLastError(), NTE_BAD_TYPE);
            EXPECT_FALSE(api.CryptGetTokenInfo(key.prov, &info));
            EXPECT_EQ(api.GetLastError(), NTE_BAD_TYPE);
        }
        const std::vector<unsigned char> signature = key.sign(c.algorithm, c.md(), data);
        ASSERT_FALSE(signature.empty()) << std::hex << api.GetLastError();
        EXPECT_TRUE(verifies(cert.x509(), c.md(), data, signature));
        EXPECT_FALSE(verifies(cert.x509(), c.md(), data + " ", signature));

        // A digest of the wrong length for the hash is refused.
        const unsigned char shortDigest[5] = {};
        uint32_t size = 512;
        std::vector<unsigned char> out(size);
        EXPECT_FALSE(api.CryptSignDigest(key.key, c.algorithm, shortDigest, sizeof shortDigest,
                                         out.data(), &size));
        EXPECT_EQ(api.GetLastError(), E_INVALIDARG);
    }
    if (onToken) {
        // Releasing the context logged out: the next one needs the PIN again.
        const SigningKey again(api, found);
        EXPECT_TRUE(again.sign(c.algorithm, c.md(), data).empty());
        EXPECT_EQ(api.GetLastError(), NTE_BAD_KEY_STATE);
    }
    api.CertFreeCertificateContext(found);
    api.CertCloseStore(my, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, TokenSignTest, ::testing::ValuesIn(kSignCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(TokenStoreTest, WrongPinsAreReportedAndTheTokenKeepsCount) {
    hsm_.initToken("Signer", "87654321", kPin);
    const TestCertificate cert = keyOnToken("Signer", "EC:prime256v1", "01", "Token signer");
    const Certsvc api;
    HCERTSTORE my = api.CertOpenSystemStoreA(0, "MY");
    PCCERT_CONTEXT found = api.find(my, cert);
    ASSERT_NE(found, nullptr);
    const SigningKey key(api, found);
    CERT_TOKEN_INFO info{};

    EXPECT_FALSE(key.login("0000"));
    EXPECT_EQ(api.GetLastError(), SCARD_W_WRONG_CHV);
    ASSERT_TRUE(api.CryptGetTokenInfo(key.prov, &info));
    EXPECT_EQ(info.flags & CERT_TOKEN_PIN_COUNT_LOW, CERT_TOKEN_PIN_COUNT_LOW);

    // SoftHSM counts wrong PINs but never locks the PIN: each try says "wrong", never
    // "blocked", and the right PIN still opens it.
    for (int attempt = 0; attempt < 12; ++attempt) {
        EXPECT_FALSE(key.login("0000"));
        EXPECT_EQ(api.GetLastError(), SCARD_W_WRONG_CHV);
    }
    ASSERT_TRUE(api.CryptGetTokenInfo(key.prov, &info));
    EXPECT_EQ(info.flags & CERT_TOKEN_PIN_LOCKED, 0u);
    ASSERT_TRUE(key.login(kPin)) << std::hex << api.GetLastError();
    EXPECT_FALSE(key.sign(CALG_SHA_256, EVP_sha256(), "data").empty());
    ASSERT_TRUE(api.CryptGetTokenInfo(key.prov, &info));
    EXPECT_EQ(info.flags & CERT_TOKEN_PIN_COUNT_LOW, 0u);  // a good login resets the count
    api.CertFreeCertificateContext(found);
    api.CertCloseStore(my, 0);
}

TEST_F(TokenStoreTest, TokenRemovedAfterListingIsReported) {
    hsm_.initToken("Leaving", "87654321", kPin);
    const TestCertificate cert = keyOnToken("Leaving", "rsa:2048", "01", "Token signer");
    const Certsvc api;
    HCERTSTORE my = api.CertOpenSystemStoreA(0, "MY");
    PCCERT_CONTEXT found = api.find(my, cert);
    ASSERT_NE(found, nullptr);
    const SigningKey key(api, found);
    ASSERT_NE(key.key, 0u);
    const SigningKey loggedIn(api, found);
    ASSERT_TRUE(loggedIn.login(kPin));

    hsm_.deleteToken("Leaving");
    // Logged in before, the session outlives the token here, but the key is gone with it.
    EXPECT_TRUE(loggedIn.sign(CALG_SHA_256, EVP_sha256(), "data").empty());
    EXPECT_EQ(api.GetLastError(), SCARD_W_REMOVED_CARD);
    EXPECT_FALSE(key.login(kPin));
    EXPECT_EQ(api.GetLastError(), SCARD_W_REMOVED_CARD);
    CERT_TOKEN_INFO info{};
    EXPECT_FALSE(api.CryptGetTokenInfo(key.prov, &info));
    EXPECT_EQ(api.GetLastError(), SCARD_W_REMOVED_CARD);
    EXPECT_TRUE(key.sign(CALG_SHA_256, EVP_sha256(), "data").empty());
    EXPECT_EQ(api.GetLastError(), SCARD_W_REMOVED_CARD);
    // The certificate listed before stays usable as a certificate.
    CERT_TOKEN_INFO listed{};
    EXPECT_TRUE(api.CertGetTokenInfo(found, &listed));
    api.CertFreeCertificateContext(found);
    api.CertCloseStore(my, 0);
}

struct ModuleCase {
    const char* name;
    std::string module;  // "<lib>": this library itself, which exports no C_GetFunctionList
};

class UnusableModuleTest : public TokenStoreTest,
                           public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(UnusableModuleTest, StoreIsTheFileStoreAlone) {
    hsm_.initToken("Ignored", "87654321", kPin);
    keyOnToken("Ignored", "EC:prime256v1", "01", "Token signer");
    store_.addToMy(pki_.issue(named("File signer")), "signer");
    std::string module = GetParam().module;
    if (module == "<text>") {
        module = scratch_.write("module.so", "not a shared library\n").string();
    } else if (module == "<lib>") {
        module = NOTAR2_CERTSVC_LIBRARY;
    }
    setenv("NOTAR2_PKCS11_MODULE", module.c_str(), 1);

    testing::internal::CaptureStdout();
    {
        const Certsvc api;
        ASSERT_TRUE(api.library) << api.library.error();
        HCERTSTORE my = api.CertOpenSystemStoreA(0, "MY");
        ASSERT_NE(my, nullptr);
        EXPECT_EQ(api.names(my), std::vector<std::string>{"File signer"});
        PCCERT_CONTEXT file = api.CertEnumCertificatesInStore(my, nullptr);
        EXPECT_TRUE(api.hasKeyProperty(file));
        api.CertFreeCertificateContext(file);
        CERT_TOKEN_INFO info{};
        EXPECT_FALSE(api.CertEnumTokens(0, &info));
        EXPECT_EQ(api.GetLastError(), CRYPT_E_NOT_FOUND);
        api.CertCloseStore(my, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

const ModuleCase kModuleCases[] = {
    {"TokensOff", "none"},
    {"MissingFile", "/nonexistent/module.so"},
    {"NotALibrary", "<text>"},
    {"NoFunctionList", "<lib>"},
    {"InitializeFails", NOTAR2_TEST_MISBEHAVING_MODULE},
};

INSTANTIATE_TEST_SUITE_P(Modules, UnusableModuleTest, ::testing::ValuesIn(kModuleCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The scenario of a process that lists through p11-kit's proxy and exits with the library
// still loaded: the module behind the proxy must be finalised before its own exit-time
// destructors run.  Exits with 0 when all went as it should.
[[noreturn]] void listThroughTheProxyAndExit(const std::string& label) {
    const auto* api = new Certsvc;  // never unloaded: the exit handlers finalise
    CERT_TOKEN_INFO info{};
    bool seen = false;
    for (uint32_t i = 0; api->CertEnumTokens(i, &info); ++i) {
        seen = seen ||
               (label == info.label && std::strstr(info.modulePath, "p11-kit-proxy") != nullptr);
    }
    HCERTSTORE my = api->CertOpenSystemStoreA(0, "MY");
    const bool listed = my != nullptr && api->names(my) == std::vector<std::string>{"Token signer"};
    api->CertCloseStore(my, 0);
    if (!seen || !listed) {
        std::fprintf(stderr, "token seen %d, certificate listed %d\n", seen, listed);
        std::exit(1);
    }
    std::exit(0);
}

TEST_F(TokenStoreTest, ProcessExitsCleanlyAfterListingThroughTheProxy) {
    hsm_.initToken("Proxied", "87654321", kPin);
    keyOnToken("Proxied", "EC:prime256v1", "01", "Token signer");
    // Only SoftHSM behind the proxy: the system's smart-card module stays out of the test.
    scratch_.write(".config/pkcs11/modules/opensc-pkcs11.module",
                   "module: opensc-pkcs11.so\ndisable-in: p11-kit-proxy\n");
    setenv("NOTAR2_PKCS11_MODULE", "/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so", 1);
    EXPECT_EXIT(listThroughTheProxyAndExit("Proxied"), ::testing::ExitedWithCode(0), "");
}

// The scenario of a module that never answers, for a process of its own: it leaves the
// library pinned in that process on purpose.  Exits with 0 when all went as it should.
[[noreturn]] void listWithHangingModule() {
    const auto check = [](bool good, const char* what) {
        if (!good) {
            std::fprintf(stderr, "%s\n", what);
            std::exit(1);
        }
    };
    {
        const Certsvc api;
        check(static_cast<bool>(api.library), "the library does not load");
        HCERTSTORE my = api.CertOpenSystemStoreA(0, "MY");
        check(my != nullptr, "MY does not open");
        check(api.names(my) == std::vector<std::string>{"File signer"}, "first listing");
        api.CertCloseStore(my, 0);
        // Given up for good: no tokens and no second wait.
        CERT_TOKEN_INFO info{};
        check(!api.CertEnumTokens(0, &info), "tokens listed");
        my = api.CertOpenSystemStoreA(0, "MY");
        check(api.names(my) == std::vector<std::string>{"File signer"}, "second listing");
        api.CertCloseStore(my, 0);
    }
    // The thread still inside the module will return into the library: it stays mapped.
    check(dlopen(NOTAR2_CERTSVC_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr, "library unmapped");
    std::exit(0);  // with the thread still hanging: the exit handlers must not wait for it
}

TEST_F(TokenStoreTest, HangingModuleIsGivenUpAfterTheTimeLimit) {
    store_.addToMy(pki_.issue(named("File signer")), "signer");
    setenv("NOTAR2_PKCS11_MODULE", NOTAR2_TEST_MISBEHAVING_MODULE, 1);
    setenv("NOTAR2_TEST_MODULE_HANG", "1", 1);
    setenv("NOTAR2_PKCS11_TIMEOUT", "1", 1);
    EXPECT_EXIT(listWithHangingModule(), ::testing::ExitedWithCode(0), "");
    unsetenv("NOTAR2_TEST_MODULE_HANG");
    unsetenv("NOTAR2_PKCS11_TIMEOUT");
}

}  // namespace
}  // namespace notar2::test
