/*
 * Signs a digest through OpenSSL and turns the DER result into fixed-width r and s in Base64. Each
 * object holds its own reference to the EVP_PKEY, taken on construction and dropped on
 * destruction, so clones share one key and may go in any order. Failures leave through fail() as
 * XSECCryptoException, and the smart pointers free the OpenSSL objects on the way out.
 */
#include "keys/EcSigningKey.h"

#include <openssl/ec.h>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/XSECCryptoException.hpp>

#include <memory>
#include <vector>

namespace notar2 {
namespace {

[[noreturn]] void fail(const char* why) {
    throw XSECCryptoException(XSECCryptoException::ECError, why);
}

struct ContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct SignatureFree {
    void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
};

}  // namespace

EcSigningKey::EcSigningKey(EVP_PKEY* key) : key_(key) { EVP_PKEY_up_ref(key_); }

EcSigningKey::~EcSigningKey() { EVP_PKEY_free(key_); }

const XMLCh* EcSigningKey::getProviderName() const {
    return DSIGConstants::s_unicodeStrPROVOpenSSL;
}

XSECCryptoKey* EcSigningKey::clone() const { return new EcSigningKey(key_); }

unsigned int EcSigningKey::signBase64SignatureDSA(unsigned char* hash, unsigned int hashLength,
                                                  char* out, unsigned int outLength) const {
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new(key_, nullptr));
    std::size_t derLength = 0;
    // With a null output the sign call only reports the largest DER size; nothing is signed yet.
    if (!context || EVP_PKEY_sign_init(context.get()) <= 0 ||
        EVP_PKEY_sign(context.get(), nullptr, &derLength, hash, hashLength) <= 0) {
        fail("EC key cannot sign");
    }
    std::vector<unsigned char> der(derLength);
    // Sets derLength to the size really written, which can be below the buffer's because DER
    // integers vary in length; the parse below must use it.
    if (EVP_PKEY_sign(context.get(), der.data(), &derLength, hash, hashLength) <= 0) {
        fail("EC signing failed");
    }
    // d2i_ECDSA_SIG advances the pointer it is given, hence a separate one.
    const unsigned char* read = der.data();
    std::unique_ptr<ECDSA_SIG, SignatureFree> signature(
        d2i_ECDSA_SIG(nullptr, &read, static_cast<long>(derLength)));
    if (!signature) {
        fail("EC signature not readable");
    }
    // Each half as wide as the order of the curve's group: 32 bytes for P-256, 66 for P-521.
    const int width = (EVP_PKEY_get_bits(key_) + 7) / 8;
    std::vector<unsigned char> raw(2 * static_cast<std::size_t>(width));
    // Pads with leading zeros, so a short r cannot shift s out of its half; a number too wide
    // returns -1.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw.data(), width) != width ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw.data() + width, width) != width) {
        fail("EC signature wider than its curve");
    }
    // For P-521, 132 raw bytes need 4 * 44 + 1 = 177.
    const std::size_t needed = 4 * ((raw.size() + 2) / 3) + 1;
    if (out == nullptr || outLength < needed) {
        fail("EC signature buffer too small");
    }
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), raw.data(),
                                        static_cast<int>(raw.size()));
    return static_cast<unsigned int>(written);
}

// Throws whatever the arguments, so the key stays the one given at construction.
void EcSigningKey::loadPublicKeyBase64(const char*, const char*, unsigned int) {
    fail("a signing key is made from its certificate's private key");
}

}  // namespace notar2
