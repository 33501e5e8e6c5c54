/*
 * Adapts an RSA token key to the security library's key interface. Signing goes to the shared
 * TokenKeyHandle, by PKCS #1 v1.5 or RSASSA-PSS, while the certificate's public key is kept only
 * to tell the key's size. Operations that would need the private key for anything but signing, or
 * would replace the public numbers, throw.
 */
#include "keys/TokenRsaKey.h"

#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/XSECCryptoException.hpp>

#include <utility>

#include "keys/Base64Signature.h"

namespace notar2 {
namespace {

[[noreturn]] void refuse(const char* why) {
    throw XSECCryptoException(XSECCryptoException::RSAError, why);
}

// Translates the library's hash type; 0 marks one that the signing method must refuse, such as
// HASH_MD5.
uint32_t hashAlgorithmOf(XSECCryptoHash::HashType type) {
    switch (type) {
        case XSECCryptoHash::HASH_SHA1:
            return CALG_SHA1;
        case XSECCryptoHash::HASH_SHA256:
            return CALG_SHA_256;
        case XSECCryptoHash::HASH_SHA384:
            return CALG_SHA_384;
        case XSECCryptoHash::HASH_SHA512:
            return CALG_SHA_512;
        default:
            return 0;
    }
}

}  // namespace

TokenRsaKey::TokenRsaKey(std::shared_ptr<const TokenKeyHandle> token, EVP_PKEY* publicKey)
    : token_(std::move(token)), publicKey_(publicKey) {
    // The reference taken here is the one the destructor frees. The creator keeps its own and can
    // free it right after construction, as keyObjectOf does.
    EVP_PKEY_up_ref(publicKey_);
}

TokenRsaKey::~TokenRsaKey() { EVP_PKEY_free(publicKey_); }

const XMLCh* TokenRsaKey::getProviderName() const { return DSIGConstants::s_unicodeStrPROVOpenSSL; }

// The copy shares the token handle and takes its own reference to the public key, so original and
// copy may be destroyed in either order.
XSECCryptoKey* TokenRsaKey::clone() const { return new TokenRsaKey(token_, publicKey_); }

unsigned int TokenRsaKey::signSHA1PKCS1Base64Signature(unsigned char* hash, unsigned int hashLength,
                                                       char* out, unsigned int outLength,
                                                       XSECCryptoHash::HashType type) const {
    // The algorithm follows the type the library names, not the digest's length: HASH_SHA256 gives
    // CALG_SHA_256.
    const uint32_t algorithm = hashAlgorithmOf(type);
    if (algorithm == 0) {
        refuse("a token key signs SHA-1 and SHA-2 digests only");
    }
    return writeBase64Signature(token_->signDigest(algorithm, hash, hashLength), out, outLength);
}

// Unlike the PKCS #1 method, this returns the raw signature bytes and leaves any encoding to the
// caller. The algorithm comes from the OpenSSL method, and an unsupported one throws before the
// token is called.
std::vector<unsigned char> TokenRsaKey::signPss(const EVP_MD* method, const unsigned char* digest,
                                                std::size_t digestLength) const {
    const uint32_t algorithm = hashAlgorithmOfMethod(method);
    if (algorithm == 0) {
        refuse("a token key signs SHA-1 and SHA-2 digests only");
    }
    return token_->signDigestPss(algorithm, digest, digestLength);
}

unsigned int TokenRsaKey::getLength() const {
    // For an RSA key this is the modulus size in bytes, which is also the signature's length: 256
    // for a 2048-bit key.
    return static_cast<unsigned int>(EVP_PKEY_get_size(publicKey_));
}

unsigned int TokenRsaKey::privateDecrypt(const unsigned char*, unsigned char*, unsigned int,
                                         unsigned int, PaddingType, const XMLCh*, const XMLCh*,
                                         unsigned char*, unsigned int) const {
    refuse("a token signing key does not decrypt");
}

unsigned int TokenRsaKey::publicEncrypt(const unsigned char*, unsigned char*, unsigned int,
                                        unsigned int, PaddingType, const XMLCh*, const XMLCh*,
                                        unsigned char*, unsigned int) const {
    refuse("a token signing key does not encrypt");
}

// The public numbers are fixed at construction; loading others would leave them out of step with
// the private key on the token.
void TokenRsaKey::loadPublicModulusBase64BigNums(const char*, unsigned int) {
    refuse("a token key is made from its certificate");
}

void TokenRsaKey::loadPublicExponentBase64BigNums(const char*, unsigned int) {
    refuse("a token key is made from its certificate");
}

}  // namespace notar2
