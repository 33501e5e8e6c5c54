// An elliptic-curve private key as the security library signs with it.  The library's own EC
// key class loses memory on every signature, so signing is done here: ECDSA over the digest
// the library hands in, the value written as XML-Signature wants it (r and s, each as wide
// as the curve's order, one after the other; not DER).
#pragma once

#include <openssl/evp.h>
#include <xsec/enc/XSECCryptoKeyEC.hpp>

namespace notar2 {

class EcSigningKey final : public XSECCryptoKeyEC {
  public:
    // Takes a reference of its own to `key`, which must hold an EC private key.
    explicit EcSigningKey(EVP_PKEY* key);
    ~EcSigningKey() override;
    EcSigningKey(const EcSigningKey&) = delete;
    EcSigningKey& operator=(const EcSigningKey&) = delete;

    const XMLCh* getProviderName() const override;
    KeyType getKeyType() const override { return KEY_EC_PAIR; }
    XSECCryptoKey* clone() const override;

    // This key only signs; signatures are checked with the signer's certificate.
    bool verifyBase64SignatureDSA(unsigned char*, unsigned int, char*,
                                  unsigned int) const override {
        return false;
    }
    // Writes the Base64 of r||s into `out` (NUL-terminated when it fits) and returns its
    // length; throws XSECCryptoException when the key cannot sign or `out` is too small.
    unsigned int signBase64SignatureDSA(unsigned char* hash, unsigned int hashLength, char* out,
                                        unsigned int outLength) const override;
    void loadPublicKeyBase64(const char*, const char*, unsigned int) override;

  private:
    EVP_PKEY* key_;
};

}  // namespace notar2
