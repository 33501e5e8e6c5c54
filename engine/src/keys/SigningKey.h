// The key a signing path signs with: an HMAC key made from the request's password, or the
// private key of a certificate the user picks from the personal store (RSA, or elliptic-curve
// when the request's options allow it), in the store's files or on a token.  It also decides
// the algorithms the signature names.
#pragma once

#include <notar2/certsvc.h>
#include <xsec/enc/XSECCryptoKey.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "Notar2.h"
#include "api/SigningOptions.h"
#include "dialogs/StatusDialog.h"
#include "dsig/Algorithms.h"
#include "keys/TokenKeyHandle.h"

namespace notar2 {

class SigningKey {
  public:
    SigningKey() = default;
    ~SigningKey();  // releases the provider contexts (a token's session once its key is gone)
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    bool isHmac() const { return kind_ == KeyKind::Hmac; }
    // Base64 DER of the signer's certificate for KeyInfo; empty for a password key.
    const std::string& certificateText() const { return certificateText_; }
    // The SignatureMethod the key signs with, and the DigestMethod of every reference.
    const char* signatureMethod() const { return signatureMethodUri(kind_, digest_, scheme_); }
    const char* digestMethod() const { return digestMethodUri(digest_); }
    // Hands the key object to its new owner (the signature).
    XSECCryptoKey* releaseKey() { return key_.release(); }

  private:
    friend int acquireSigningKey(const NOTAR_PROP&, const SigningOptions&, char*, StatusDialog&,
                                 SigningKey&, bool);

    KeyKind kind_ = KeyKind::Rsa;
    DigestAlgorithm digest_ = DigestAlgorithm::Sha1;
    SignatureScheme scheme_ = SignatureScheme::Pkcs1;
    std::unique_ptr<XSECCryptoKey> key_;
    HCRYPTPROV dssContext_ = 0;
    HCRYPTPROV keyContext_ = 0;
    uint32_t keySpec_ = 0;
    std::shared_ptr<const TokenKeyHandle> tokenKey_;  // a token key's session, kept to the end
    std::string certificateText_;
};

// Makes the request's key.  A password (non-empty hmacPassword) gives an HMAC key and touches
// no certificate.  Otherwise the user picks a certificate, its checks fill `status` and
// `dialog`, and its private key is taken: an RSA key, or an EC key when `options` allow it
// and do not ask for RSASSA-PSS (-5 otherwise).  A key on a token is logged in to first
// (TokenLogin.h).  Returns 1, or the failure code (-2 to -5, -49 to -51), which is recorded.
// `traceSteps` writes a trace line before each step of the certificate key.
int acquireSigningKey(const NOTAR_PROP& prop, const SigningOptions& options, char* status,
                      StatusDialog& dialog, SigningKey& key, bool traceSteps);

}  // namespace notar2
