/*
 * Gets signatures from the token through the certificate services and turns failures into
 * exceptions. The two public signing methods differ only in the function they look up; both go
 * through signWith, which reports progress, makes the value and, when the token is gone or refuses
 * the key, leaves a note for takeTokenFailure before it throws. The mappings at the end give the
 * algorithm number these calls take.
 */
#include "keys/TokenKeyHandle.h"

#include <openssl/obj_mac.h>
#include <xsec/enc/XSECCryptoException.hpp>

#include <string>

#include "certs/CertFunctions.h"
#include "codes/ResultCodes.h"
#include "keys/TokenFailure.h"
#include "runtime/Progress.h"

namespace notar2 {

TokenKeyHandle::~TokenKeyHandle() {
    // Looked up now rather than kept: the functions are those of the library loaded now.
    if (auto destroy = NOTAR2_CERT_FUNCTION(CryptDestroyKey); destroy != nullptr && key_ != 0) {
        // The key handle goes first, while the context it was obtained from is still open.
        destroy(key_);
    }
    if (auto release = NOTAR2_CERT_FUNCTION(CryptReleaseContext);
        release != nullptr && context_ != 0) {
        release(context_, 0);  // logs out and closes the session
    }
}

std::vector<unsigned char> TokenKeyHandle::signDigest(uint32_t hashAlgorithm,
                                                      const unsigned char* digest,
                                                      std::size_t digestLength) const {
    return signWith(NOTAR2_CERT_FUNCTION(CryptSignDigest), hashAlgorithm, digest, digestLength);
}

std::vector<unsigned char> TokenKeyHandle::signDigestPss(uint32_t hashAlgorithm,
                                                         const unsigned char* digest,
                                                         std::size_t digestLength) const {
    // Certificate services older than RSASSA-PSS lack the function: the value is not made.
    return signWith(NOTAR2_CERT_FUNCTION(CryptSignDigestPss), hashAlgorithm, digest, digestLength);
}

std::vector<unsigned char> TokenKeyHandle::signWith(SignFunction sign, uint32_t hashAlgorithm,
                                                    const unsigned char* digest,
                                                    std::size_t digestLength) const {
    // A token may take its time: the caller hears that the digests are done and the token
    // signs, and may still stop before it does.
    if (Progress* progress = Progress::current()) {
        progress->end();
        progress->begin(NOTAR_PHASE_SIGNING, 0);
        // This is the last point at which a request can stop before the token is called.
        // Cancelling throws without noting a TokenFailure, so it is not mistaken for a refusal by
        // the token.
        if (progress->cancelled()) {
            throw XSECCryptoException(XSECCryptoException::GeneralError, "Cancelled by the caller");
        }
    }
    auto lastError = NOTAR2_CERT_FUNCTION(GetLastError);
    const auto length = static_cast<uint32_t>(digestLength);
    uint32_t size = 0;
    std::vector<unsigned char> signature;
    bool done = false;
    // The first call passes no buffer and only learns the size; the second fills the buffer. A
    // null function skips both and ends in the failure path below.
    if (sign != nullptr && sign(key_, hashAlgorithm, digest, length, nullptr, &size) != 0) {
        signature.resize(size);
        done = sign(key_, hashAlgorithm, digest, length, signature.data(), &size) != 0;
        // The second call may report fewer bytes than the first announced: with 72 reserved and 70
        // written, the vector shrinks to 70 and no stray zeros reach the caller.
        signature.resize(size);
    }
    if (done) {
        return signature;
    }
    const uint32_t error = lastError != nullptr ? lastError() : 0;
    // An error that is not about the token becomes kSignatureComputationFailed and leaves no note;
    // only the exception reports it.
    const int32_t code = tokenResultCode(error, kSignatureComputationFailed);
    if (code == kTokenRemoved) {
        noteTokenFailure({code, "The token was removed while signing."});
    } else if (code == kTokenRefusedKey) {
        noteTokenFailure({code, "The token refuses to sign with the certificate's key."});
    }
    throw XSECCryptoException(XSECCryptoException::GeneralError,
                              "The token did not sign the digest.");
}

uint32_t hashAlgorithmOfLength(std::size_t length) {
    switch (length) {
        case 20:
            return CALG_SHA1;
        case 32:
            return CALG_SHA_256;
        case 48:
            return CALG_SHA_384;
        case 64:
            return CALG_SHA_512;
        default:
            return 0;
    }
}

// Goes by the method's identity, not its size: SHA3-256 gives 0 here although its digest is 32
// bytes long, like that of SHA-256.
uint32_t hashAlgorithmOfMethod(const EVP_MD* digest) {
    switch (EVP_MD_get_type(digest)) {
        case NID_sha1:
            return CALG_SHA1;
        case NID_sha256:
            return CALG_SHA_256;
        case NID_sha384:
            return CALG_SHA_384;
        case NID_sha512:
            return CALG_SHA_512;
        default:
            return 0;
    }
}

}  // namespace notar2
