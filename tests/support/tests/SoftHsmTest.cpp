// The software-token helper checked with the tools themselves: what it puts on a token must
// be there, as the tool that lists tokens sees it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

#include <cstdlib>
#include <string>

#include "ScratchDir.h"
#include "SoftHsm.h"
#include "TestPki.h"

namespace notar2::test {
namespace {

// Drives the token helper through one token's whole life and compares its claims with two
// independent views: the object list printed by pkcs11-tool and the attributes read straight from
// the PKCS#11 module. Each entry of the key table gets a key pair, whose public half goes into a
// certificate stored under the same id. The order matters: token before keys, key before its
// certificate, and the module finalized before the token is deleted. The environment variable set
// at the start must reappear once the helper has gone out of scope.
TEST(SupportSoftHsmTest, TokensKeysAndCertificates) {
    const ScratchDir scratch;
    // A recognizable earlier value lets the last check tell a restored variable from one that was
    // merely unset.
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

        // Private objects are listed only after a login, so the PIN is needed for the access line
        // searched for below.
        const std::string objects =
            SoftHsm::run("pkcs11-tool", {"--module", SoftHsm::kModulePath, "--token-label",
                                         "Helper", "--login", "--pin", "1234", "--list-objects"});
        EXPECT_NE(objects.find("Certificate Object; type = X.509 cert"), std::string::npos);
        EXPECT_NE(objects.find("Token holder 0a"), std::string::npos);
        EXPECT_NE(objects.find("Token holder 0b"), std::string::npos);
        EXPECT_NE(objects.find("never extractable"), std::string::npos) << objects;

        // The private halves stay on the token: the module itself says so.
        void* module = dlopen(SoftHsm::kModulePath, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr);
        CK_FUNCTION_LIST* f = nullptr;
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"))(&f);
        ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
        CK_SLOT_ID slots[4];
        // On entry this is the room in `slots`; C_GetSlotList overwrites it with the number of
        // slots it reports.
        CK_ULONG count = 4;
        ASSERT_EQ(f->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
        CK_SESSION_HANDLE session = 0;
        ASSERT_EQ(f->C_OpenSession(slots[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session),
                  CKR_OK);
        // PKCS#11 strings carry an explicit length, so the login passes 4 and leaves out the
        // terminating zero.
        CK_UTF8CHAR pin[] = "1234";
        ASSERT_EQ(f->C_Login(session, CKU_USER, pin, 4), CKR_OK);
        // The search runs after the login because private keys are invisible to a public session.
        CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
        CK_ATTRIBUTE query{CKA_CLASS, &privateKey, sizeof privateKey};
        CK_OBJECT_HANDLE keys[4];
        CK_ULONG found = 0;
        f->C_FindObjectsInit(session, &query, 1);
        f->C_FindObjects(session, keys, 4, &found);
        f->C_FindObjectsFinal(session);
        // One private key for each entry of kKeys; the array has room for four, so a surplus key
        // would show as 3 or more.
        EXPECT_EQ(found, 2u);
        for (CK_ULONG i = 0; i < found; ++i) {
            // Each flag starts at the opposite of what is expected, so a value the module failed
            // to fill in cannot pass.
            CK_BBOOL extractable = CK_TRUE;
            CK_BBOOL sensitive = CK_FALSE;
            CK_BBOOL sign = CK_FALSE;
            CK_ATTRIBUTE flags[] = {{CKA_EXTRACTABLE, &extractable, sizeof extractable},
                                    {CKA_SENSITIVE, &sensitive, sizeof sensitive},
                                    {CKA_SIGN, &sign, sizeof sign}};
            ASSERT_EQ(f->C_GetAttributeValue(session, keys[i], flags, 3), CKR_OK);
            EXPECT_EQ(extractable, CK_FALSE);
            EXPECT_EQ(sensitive, CK_TRUE);
            EXPECT_EQ(sign, CK_TRUE);
        }
        f->C_Logout(session);
        f->C_CloseSession(session);
        f->C_Finalize(nullptr);
        dlclose(module);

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
