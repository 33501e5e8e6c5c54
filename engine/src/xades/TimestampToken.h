// An RFC 3161 time-stamp token (CMS signed data holding a TSTInfo) as the XAdES code reads
// and checks it, when signing and when verifying.
#pragma once

#include <openssl/ts.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xades/Digests.h"
#include "xades/OpenSslHandles.h"

namespace notar2 {

class TimestampToken {
  public:
    // Nothing when `der` is no signed-data token with a TSTInfo.
    static std::optional<TimestampToken> fromDer(const Bytes& der);

    Bytes der() const;
    // The digest the imprint was made with; null when OpenSSL does not know it.
    const EVP_MD* imprintDigest() const;
    Bytes imprint() const;
    const ASN1_INTEGER* nonce() const;  // null when the token has none
    // genTime in seconds since 1970; nothing when it cannot be read.
    std::optional<int64_t> time() const;
    // The certificate that signed the token, from the token's own certificates; null when it
    // does not carry it.
    X509* signer() const;
    // Every certificate the token carries, DER encoded.
    std::vector<std::string> certificates() const;
    // Whether the CMS signature over the TSTInfo is the signer's and the signed attributes
    // name that certificate.  Trust in the signer is not judged here (see
    // TimestampAuthorityTrust.h); `why` says what failed.
    bool signatureValid(std::string& why) const;

  private:
    TimestampToken(Pkcs7Ptr token, TsTstInfoPtr info);

    Pkcs7Ptr token_;
    TsTstInfoPtr info_;
};

}  // namespace notar2
