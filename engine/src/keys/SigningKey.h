// The key a signing path signs with: an HMAC key made from the request's password, or the
// RSA private key of a certificate the user picks from the personal store.
#pragma once

#include <notar2/certsvc.h>
#include <xsec/enc/XSECCryptoKey.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "Notar2.h"
#include "dialogs/StatusDialog.h"

namespace notar2 {

class SigningKey {
  public:
    SigningKey() = default;
    ~SigningKey();  // releases the provider contexts
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    bool isHmac() const { return isHmac_; }
    // Base64 DER of the signer's certificate for KeyInfo; empty for a password key.
    const std::string& certificateText() const { return certificateText_; }
    // The signature method the key signs with: HMAC-SHA1 or RSA-SHA1.
    const XMLCh* signatureMethod() const;
    // Hands the key object to its new owner (the signature).
    XSECCryptoKey* releaseKey() { return key_.release(); }

  private:
    friend int acquireSigningKey(const NOTAR_PROP&, char*, StatusDialog&, SigningKey&, bool);

    bool isHmac_ = false;
    std::unique_ptr<XSECCryptoKey> key_;
    HCRYPTPROV dssContext_ = 0;
    HCRYPTPROV keyContext_ = 0;
    uint32_t keySpec_ = 0;
    std::string certificateText_;
};

// Makes the request's key.  A password (non-empty hmacPassword) gives an HMAC key and touches
// no certificate.  Otherwise the user picks a certificate, its checks fill `status` and
// `dialog`, and its private key is taken.  Returns 1, or the failure code (-2 to -5), which is
// recorded.  `traceSteps` writes a trace line before each step of the certificate key.
int acquireSigningKey(const NOTAR_PROP& prop, char* status, StatusDialog& dialog, SigningKey& key,
                      bool traceSteps);

}  // namespace notar2
