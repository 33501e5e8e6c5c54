/*
 * Adapts an elliptic-curve token key to the security library's key interface: the digest goes to
 * the shared TokenKeyHandle, and the value that comes back leaves as Base64. Clones share that
 * handle, so each one keeps the token's session open.
 */
#include "keys/TokenEcKey.h"

#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/XSECCryptoException.hpp>

#include <utility>

#include "keys/Base64Signature.h"

namespace notar2 {
namespace {

[[noreturn]] void refuse(const char* why) {
    throw XSECCryptoException(XSECCryptoException::ECError, why);
}

}  // namespace

TokenEcKey::TokenEcKey(std::shared_ptr<const TokenKeyHandle> token) : token_(std::move(token)) {}

const XMLCh* TokenEcKey::getProviderName() const { return DSIGConstants::s_unicodeStrPROVOpenSSL; }

XSECCryptoKey* TokenEcKey::clone() const { return new TokenEcKey(token_); }

unsigned int TokenEcKey::signBase64SignatureDSA(unsigned char* hash, unsigned int hashLength,
                                                char* out, unsigned int outLength) const {
    // No hash type is passed in, so the length picks it: 32 bytes give CALG_SHA_256, while 28
    // bytes give 0 and are refused before the token is asked.
    const uint32_t algorithm = hashAlgorithmOfLength(hashLength);
    if (algorithm == 0) {
        refuse("a token key signs SHA-1 and SHA-2 digests only");
    }
    return writeBase64Signature(token_->signDigest(algorithm, hash, hashLength), out, outLength);
}

void TokenEcKey::loadPublicKeyBase64(const char*, const char*, unsigned int) {
    refuse("a token key is made from its certificate");
}

}  // namespace notar2
