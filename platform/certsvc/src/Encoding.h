// Reading certificates, CRLs and keys from DER or PEM, and the conversions the contexts need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OpenSslHandles.h"

namespace notar2::certsvc {

using Bytes = std::vector<unsigned char>;

// A certificate or CRL from DER, or from the first PEM block of the right kind.
X509Ptr parseCertificate(const unsigned char* data, std::size_t length);
X509CrlPtr parseCrl(const unsigned char* data, std::size_t length);

// Every certificate and the private key in a PEM text (for store files); a file that is not
// PEM is tried as one DER certificate.
struct PemContents {
    std::vector<X509Ptr> certificates;
    EvpPkeyPtr privateKey;
};
PemContents parsePemFile(const Bytes& content);

EvpPkeyPtr parsePrivateKey(const unsigned char* data, std::size_t length);

Bytes toDer(X509* cert);
Bytes toDer(X509_CRL* crl);
std::string toPem(X509* cert);
std::string toPkcs8Pem(EVP_PKEY* key);

Bytes sha1(const Bytes& data);
std::string toHex(const Bytes& data);

// Seconds since 1970-01-01 UTC; 0 for a null time.
int64_t toUnixTime(const ASN1_TIME* time);

Bytes readFile(const std::string& path);
// Writes the file through a temporary beside it, so that a reader never sees half of it.
bool writeFileAtomically(const std::string& path, const std::string& content, unsigned mode);

}  // namespace notar2::certsvc
