// An elliptic-curve private key on a token as the security library signs with it.  The
// library's own EC class must never see a token key (it shares the token module's internals
// and crashes), so the token signs the digest here and gives r||s, as XML-Signature wants.
#pragma once

#include <xsec/enc/XSECCryptoKeyEC.hpp>

#include <memory>

#include "keys/TokenKeyHandle.h"

namespace notar2 {

class TokenEcKey final : public XSECCryptoKeyEC {
  public:
    explicit TokenEcKey(std::shared_ptr<const TokenKeyHandle> token);

    const XMLCh* getProviderName() const override;
    KeyType getKeyType() const override { return KEY_EC_PAIR; }
    XSECCryptoKey* clone() const override;

    // This key only signs; signatures are checked with the signer's certificate.
    bool verifyBase64SignatureDSA(unsigned char*, unsigned int, char*,
                                  unsigned int) const override {
        return false;
    }
    // Has the token sign the digest (its length tells SHA-1 or SHA-2) and writes the Base64
    // of r||s into `out`.
    unsigned int signBase64SignatureDSA(unsigned char* hash, unsigned int hashLength, char* out,
                                        unsigned int outLength) const override;
    void loadPublicKeyBase64(const char*, const char*, unsigned int) override;

  private:
    std::shared_ptr<const TokenKeyHandle> token_;
};

}  // namespace notar2
