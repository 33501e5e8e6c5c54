// Software tokens for the tests: a private SoftHSM2 token folder that the toolkit's PKCS#11
// code reaches through the real module, filled with the command-line tools a user would use.
// While a SoftHsm lives, SOFTHSM2_CONF names its configuration and NOTAR2_PKCS11_MODULE
// names the SoftHSM2 module; both come back as they were when it goes away.
#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace notar2::test {

class SoftHsm {
  public:
    static constexpr const char* kModulePath = "/usr/lib/softhsm/libsofthsm2.so";

    SoftHsm();
    ~SoftHsm();
    SoftHsm(const SoftHsm&) = delete;
    SoftHsm& operator=(const SoftHsm&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // Every method throws std::runtime_error with the tool's output when a tool fails.

    // Initialises a token in the next free slot.
    void initToken(const std::string& label, const std::string& soPin,
                   const std::string& userPin) const;
    // Generates a key pair on the token: `keyType` as the tool takes it ("rsa:2048",
    // "EC:prime256v1"), `idHex` the CKA_ID of both halves ("01a2").  The private key is
    // sensitive and never extractable, and may sign.
    void generateKeyPair(const std::string& token, const std::string& pin,
                         const std::string& keyType, const std::string& idHex,
                         const std::string& label) const;
    // The public key object with CKA_ID `idHex`, read back from the token.
    std::shared_ptr<EVP_PKEY> publicKey(const std::string& token, const std::string& idHex) const;
    // Stores an X.509 certificate (DER) on the token with CKA_ID `idHex`.
    void writeCertificate(const std::string& token, const std::string& pin,
                          const std::string& idHex, const std::string& label,
                          const std::vector<unsigned char>& der) const;
    // Deletes the token and everything on it, as pulling the card out would.
    void deleteToken(const std::string& label) const;

    // Runs `program` with `arguments` (no shell) and returns its standard output; throws with
    // its standard error when it does not exit with 0.
    static std::string run(const std::string& program, const std::vector<std::string>& arguments);

  private:
    std::filesystem::path folder_;
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
};

}  // namespace notar2::test
