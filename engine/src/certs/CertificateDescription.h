// What a validation report says of a certificate, read from its DER encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "validation/SignatureFacts.h"

namespace notar2 {

// Nothing when `der` is no certificate.
std::optional<validation::CertificateFacts> describeCertificate(const unsigned char* der,
                                                                std::size_t length);

// "sha256" for the digest OpenSSL names "SHA256", "sha3-256" for "SHA3-256"; lower case.
std::string policyDigestName(const char* openSslName);

}  // namespace notar2
