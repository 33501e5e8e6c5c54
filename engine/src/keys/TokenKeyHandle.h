// A private key that stays on its token: the certificate services' context, bound to a
// logged-in session with the token, and the key's handle.  One is shared by the signing key
// and every copy of its key object, so that the session is logged out and closed only when
// the last of them goes, at the end of the request.
#pragma once

#include <notar2/certsvc.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace notar2 {

class TokenKeyHandle {
  public:
    // Owns both from now on.
    TokenKeyHandle(HCRYPTPROV context, HCRYPTKEY key) : context_(context), key_(key) {}
    ~TokenKeyHandle();
    TokenKeyHandle(const TokenKeyHandle&) = delete;
    TokenKeyHandle& operator=(const TokenKeyHandle&) = delete;

    // The signature the token makes over `digest`, a digest of `hashAlgorithm` (CALG_*):
    // PKCS #1 v1.5 for RSA keys, r||s for EC keys.  A token's refusal or absence is noted
    // (TokenFailure.h); every failure throws XSECCryptoException.
    std::vector<unsigned char> signDigest(uint32_t hashAlgorithm, const unsigned char* digest,
                                          std::size_t digestLength) const;
    // As signDigest, with RSASSA-PSS (MGF1 with the same digest, a salt as long as the digest)
    // for an RSA key.
    std::vector<unsigned char> signDigestPss(uint32_t hashAlgorithm, const unsigned char* digest,
                                             std::size_t digestLength) const;

  private:
    using SignFunction = decltype(&CryptSignDigest);
    std::vector<unsigned char> signWith(SignFunction sign, uint32_t hashAlgorithm,
                                        const unsigned char* digest,
                                        std::size_t digestLength) const;

    HCRYPTPROV context_;
    HCRYPTKEY key_;
};

// The CALG_* of a digest of `length` bytes: SHA-1, SHA-256, SHA-384 or SHA-512; 0 for none.
uint32_t hashAlgorithmOfLength(std::size_t length);

// The CALG_* of an OpenSSL digest: SHA-1, SHA-256, SHA-384 or SHA-512; 0 for any other.
uint32_t hashAlgorithmOfMethod(const EVP_MD* digest);

}  // namespace notar2
