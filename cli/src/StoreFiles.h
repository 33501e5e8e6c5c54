// Reading what the user hands the store command: certificates, private keys, CRLs and
// PKCS#12 files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StoreHandles.h"

namespace notar2::cli {

// Bytes that may hold key material: wiped before their memory is given back.
class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    SecretBytes(SecretBytes&& other) noexcept = default;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    // Appends without leaving an unwiped copy behind when the buffer grows.
    void append(const unsigned char* data, std::size_t length);

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

  private:
    void wipe();

    std::vector<unsigned char> bytes_;
};

// The whole of a file (pipes included); nothing when it cannot be read.
std::optional<SecretBytes> readFileBytes(const std::string& path);

enum class KeyState { None, Read, Encrypted, Unreadable };

struct CertificateFile {
    std::vector<X509Ptr> certificates;  // in the order of the file
    EvpPkeyPtr privateKey;              // the first key of the file
    KeyState keyState = KeyState::None;
};

// PEM text with any number of certificates and a private key, or DER of one certificate or
// one unencrypted private key.
CertificateFile parseCertificateFile(const SecretBytes& content);

// A CRL in DER or PEM; null when the content is none.
X509CrlPtr parseCrl(const SecretBytes& content);

// The key as unencrypted PKCS#8 DER, as the store takes it.
SecretBytes pkcs8Der(EVP_PKEY* key);
std::vector<unsigned char> certificateDer(X509* cert);
std::vector<unsigned char> crlDer(X509_CRL* crl);

// The common name of `name`, or its first attribute when it has none.
std::string displayName(const X509_NAME* name);
int64_t unixTime(const ASN1_TIME* time);
bool isSelfSigned(X509* cert);

struct Pkcs12Contents {
    X509Ptr certificate;
    EvpPkeyPtr privateKey;
    std::vector<X509Ptr> others;  // the chain the file carries, roots included
};

enum class Pkcs12Status { Opened, WrongPassphrase, Unreadable };

// A PKCS#12 file (DER) before it is opened; null when the content is none.
Pkcs12Ptr parsePkcs12(const SecretBytes& content);
// Whether the file opens with an empty passphrase, as some tools write them.
bool opensWithoutPassphrase(PKCS12* p12);
// The certificate with its key, and the other certificates.  Files made with older tools
// use ciphers that OpenSSL keeps in its legacy provider: that is tried as well.
Pkcs12Status openPkcs12(PKCS12* p12, const std::string& passphrase, Pkcs12Contents& contents);

}  // namespace notar2::cli
