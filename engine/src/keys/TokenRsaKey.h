// An RSA private key on a token as the security library signs with it.  The library's own
// RSA class keeps only the public numbers of a key it is handed, so a token key given to it
// "cannot sign": this class reports itself as a key pair and has the token sign the digest.
#pragma once

#include <openssl/evp.h>
#include <xsec/enc/XSECCryptoKeyRSA.hpp>

#include <memory>
#include <vector>

#include "dsig/PssSigningKey.h"
#include "keys/TokenKeyHandle.h"

namespace notar2 {

class TokenRsaKey final : public XSECCryptoKeyRSA, public PssSigningKey {
  public:
    // `publicKey`: the certificate's RSA key, of which it takes a reference of its own.
    TokenRsaKey(std::shared_ptr<const TokenKeyHandle> token, EVP_PKEY* publicKey);
    ~TokenRsaKey() override;
    TokenRsaKey(const TokenRsaKey&) = delete;
    TokenRsaKey& operator=(const TokenRsaKey&) = delete;

    const XMLCh* getProviderName() const override;
    KeyType getKeyType() const override { return KEY_RSA_PAIR; }
    XSECCryptoKey* clone() const override;

    // Signs the digest (SHA-1, SHA-256, SHA-384 or SHA-512) with PKCS #1 v1.5 on the token
    // and writes the Base64 of the value into `out`.
    unsigned int signSHA1PKCS1Base64Signature(unsigned char* hash, unsigned int hashLength,
                                              char* out, unsigned int outLength,
                                              XSECCryptoHash::HashType type) const override;
    // Signs the digest (SHA-1, SHA-256, SHA-384 or SHA-512) with RSASSA-PSS on the token.
    std::vector<unsigned char> signPss(const EVP_MD* method, const unsigned char* digest,
                                       std::size_t digestLength) const override;
    unsigned int getLength() const override;

    // This key only signs; signatures are checked with the signer's certificate.
    bool verifySHA1PKCS1Base64Signature(const unsigned char*, unsigned int, const char*,
                                        unsigned int, XSECCryptoHash::HashType) const override {
        return false;
    }
    unsigned int privateDecrypt(const unsigned char*, unsigned char*, unsigned int, unsigned int,
                                PaddingType, const XMLCh*, const XMLCh*, unsigned char*,
                                unsigned int) const override;
    unsigned int publicEncrypt(const unsigned char*, unsigned char*, unsigned int, unsigned int,
                               PaddingType, const XMLCh*, const XMLCh*, unsigned char*,
                               unsigned int) const override;
    void loadPublicModulusBase64BigNums(const char*, unsigned int) override;
    void loadPublicExponentBase64BigNums(const char*, unsigned int) override;

  private:
    std::shared_ptr<const TokenKeyHandle> token_;
    EVP_PKEY* publicKey_;
};

}  // namespace notar2
