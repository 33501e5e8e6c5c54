// What a validation report says of a certificate, read from its DER encoding.
#pragma once

#include <openssl/asn1.h>

#include <cstddef>
#include <optional>
#include <string>

#include "validation/SignatureFacts.h"

namespace notar2 {

// Nothing when `der` is no certificate.
std::optional<validation::CertificateFacts> describeCertificate(const unsigned char* der,
                                                                std::size_t length);

// An ASN.1 time in seconds since 1970; nothing when it cannot be read.
std::optional<validation::UtcSeconds> asn1Seconds(const ASN1_TIME* time);

// "sha256" for the digest OpenSSL names "SHA256", "sha3-256" for "SHA3-256"; lower case.
std::string policyDigestName(const char* openSslName);

}  // namespace notar2
