// The objects behind certificate and CRL contexts.  A context handed to a caller is a
// reference: CertDuplicateCertificateContext adds one, CertFreeCertificateContext drops one.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Encoding.h"
#include "notar2/certsvc.h"

namespace notar2::certsvc {
struct TokenObject;
}

struct CertObject {
    CERT_CONTEXT context{};
    CERT_INFO info{};
    notar2::certsvc::X509Ptr x509;
    notar2::certsvc::Bytes der;
    notar2::certsvc::Bytes serial;
    std::vector<std::string> extensionOids;
    std::vector<notar2::certsvc::Bytes> extensionValues;
    std::vector<CERT_EXTENSION> extensions;
    std::string file;  // the store file it was read from; empty for a created context or one
                       // on a token
    bool hasPrivateKey = false;  // the store file (or the token) holds a key for it
    std::shared_ptr<const notar2::certsvc::TokenObject> token;  // null unless read from a token
    std::atomic<int> references{1};
};

struct CrlObject {
    CRL_CONTEXT context{};
    notar2::certsvc::X509CrlPtr crl;
    notar2::certsvc::Bytes der;
    std::string file;
    std::atomic<int> references{1};
};

namespace notar2::certsvc {

// A new object with one reference, or null when the certificate cannot be encoded.
CertObject* newCertObject(X509Ptr x509, std::string file = {});
CrlObject* newCrlObject(X509CrlPtr crl, std::string file = {});

CertObject* retain(CertObject* object);
void release(CertObject* object);
CrlObject* retain(CrlObject* object);
void release(CrlObject* object);

inline CertObject* objectOf(PCCERT_CONTEXT cert) { return cert ? cert->pObject : nullptr; }
inline CrlObject* objectOf(PCCRL_CONTEXT crl) { return crl ? crl->pObject : nullptr; }

// The certificate's thumbprint, SHA-1 of its DER.
Bytes thumbprint(const CertObject& object);

}  // namespace notar2::certsvc
