// The software-token helper checked with the tools themselves: what it puts on a token must
// be there, as the tool that lists tokens sees it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>

#include "ScratchDir.h"
#include "SoftHsm.h"
#include "TestPki.h"

namespace notar2::test {
namespace {

TEST(SupportSoftHsmTest, TokensKeysAndCertificates) {
    const ScratchDir scratch;
    setenv("NOTAR2_PKCS11_MODULE", "before", 1);
    {
        const SoftHsm hsm;
        EXPECT_STREQ(std::getenv("NOTAR2_PKCS11_MODULE"), SoftHsm::kModulePath);
        EXPECT_EQ(std::getenv("SOFTHSM2_CONF"), (hsm.folder() / "softhsm2.conf").string());

        hsm.initToken("Helper", "12345678", "1234");
        const TestHierarchy hierarchy;
        const struct {
            const char* keyType;
            const char* id;
            int baseId;
        } kKeys[] = {{"rsa:2048", "0a", EVP_PKEY_RSA}, {"EC:prime256v1", "0b", EVP_PKEY_EC}};
        for (const auto& k : kKeys) {
            SCOPED_TRACE(k.keyType);
            hsm.generateKeyPair("Helper", "1234", k.keyType, k.id, std::string("key ") + k.id);
            const auto key = hsm.publicKey("Helper", k.id);
            EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), k.baseId);
            CertificateSpec spec = named(std::string("Token holder ") + k.id);
            spec.publicKey = key;
            hsm.writeCertificate("Helper", "1234", k.id, "cert", hierarchy.issue(spec).der());
        }

        const std::string objects =
            SoftHsm::run("pkcs11-tool", {"--module", SoftHsm::kModulePath, "--token-label",
                                         "Helper", "--login", "--pin", "1234", "--list-objects"});
        EXPECT_NE(objects.find("Certificate Object; type = X.509 cert"), std::string::npos);
        EXPECT_NE(objects.find("Token holder 0a"), std::string::npos);
        EXPECT_NE(objects.find("Token holder 0b"), std::string::npos);
        EXPECT_NE(objects.find("never extractable"), std::string::npos) << objects;

        hsm.deleteToken("Helper");
        try {
            hsm.publicKey("Helper", "0a");
            ADD_FAILURE() << "a deleted token still answers";
        } catch (const std::runtime_error& e) {
            // The tool's own complaint is in the message.
            EXPECT_NE(std::string(e.what()).find("pkcs11-tool"), std::string::npos);
        }
    }
    EXPECT_STREQ(std::getenv("NOTAR2_PKCS11_MODULE"), "before");
    unsetenv("NOTAR2_PKCS11_MODULE");
}

}  // namespace
}  // namespace notar2::test
