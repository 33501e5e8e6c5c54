// The user's certificate store through the certificate services, as the store command uses
// it.  Failures are thrown as StoreError, whose text is for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "StoreFiles.h"
#include "StoreHandles.h"

namespace notar2::cli {

class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// In the order they are listed.
inline constexpr const char* kStoreNames[] = {"MY", "CA", "ROOT"};

// A certificate as the store lists it.
struct StoredCertificate {
    std::string issuedTo;
    std::string issuedBy;
    int64_t notAfter = 0;
    std::vector<unsigned char> serialNumber;  // most significant byte first
    std::string thumbprint;                   // SHA-1, lower-case hex
    bool hasPrivateKey = false;
    std::string token;  // the label of the token that holds it; empty for a store file's
};

StorePtr openStore(const char* name);
StoredCertificate describe(PCCERT_CONTEXT cert);
std::vector<StoredCertificate> listCertificates(HCERTSTORE store);

// The tokens the PKCS#11 module shows, in its order; none without a module.
std::vector<CERT_TOKEN_INFO> listTokens();
// The module tokens are looked for through: NOTAR2_PKCS11_MODULE, or p11-kit's proxy.
std::string tokenModuleName();

struct AddResult {
    StoredCertificate certificate;
    bool added = false;  // false: the store held it already, and still holds it as it was
};
AddResult addCertificate(HCERTSTORE store, X509* cert);

// Adds `cert` to MY with its private key, which must match it.  A certificate that MY held
// already gets the key; one that was new is taken out again when the key cannot be stored.
AddResult addWithPrivateKey(HCERTSTORE my, X509* cert, EVP_PKEY* key);

// False when the store holds this CRL or a newer one of the same issuer.
bool addCrl(HCERTSTORE store, X509_CRL* crl);

// Removes the certificate with this SHA-1 thumbprint; what was removed, or nothing when the
// store does not hold it.
std::optional<StoredCertificate> removeCertificate(HCERTSTORE store,
                                                   std::vector<unsigned char> thumbprint);

// As the certificate picker shows them: "9.1.2005" (UTC) and "01 a2 ".
std::string formatDate(int64_t unixTime);
std::string formatSerialNumber(const std::vector<unsigned char>& serial);

}  // namespace notar2::cli
