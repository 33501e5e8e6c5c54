/*
 * Looks up functions of the certificate services by name at the moment of use, so a missing
 * library shows up as a null pointer. The deleters then leave the handle alone, and openCertStore
 * gives an empty pointer.
 */
#include "certs/CertFunctions.h"

#include "codes/ResultCodes.h"
#include "runtime/LastError.h"

namespace notar2 {

void* requireCertFunctionAddress(const char* name) {
    // Null is still returned after recording, so the caller must test the result before calling
    // through it.
    void* function = certServicesFunction(name);
    if (function == nullptr) {
        recordError(kFunctionMissing, "");
    }
    return function;
}

void CertContextDeleter::operator()(PCCERT_CONTEXT cert) const {
    if (auto freeContext = NOTAR2_CERT_FUNCTION(CertFreeCertificateContext)) {
        freeContext(cert);
    }
}

void CertStoreDeleter::operator()(HCERTSTORE store) const {
    if (auto closeStore = NOTAR2_CERT_FUNCTION(CertCloseStore)) {
        closeStore(store, CERT_CLOSE_STORE_CHECK_FLAG);
    }
}

void CrlContextDeleter::operator()(PCCRL_CONTEXT crl) const {
    if (auto freeCrl = NOTAR2_CERT_FUNCTION(CertFreeCRLContext)) {
        freeCrl(crl);
    }
}

CertStorePtr openCertStore(const char* name) {
    auto openStore = NOTAR2_CERT_FUNCTION(CertOpenSystemStoreA);
    return CertStorePtr(openStore != nullptr ? openStore(0, name) : nullptr);
}

}  // namespace notar2
