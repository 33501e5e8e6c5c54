/*
 * Holds one certificate for the whole process and frees it when another replaces it; setting the
 * same pointer again frees nothing.
 */
#include "certs/CurrentCertificate.h"

#include "certs/CertFunctions.h"

namespace notar2 {
namespace {
PCCERT_CONTEXT gCurrent = nullptr;
}  // namespace

PCCERT_CONTEXT currentCertificate() { return gCurrent; }

void setCurrentCertificate(PCCERT_CONTEXT cert) {
    if (gCurrent != nullptr && gCurrent != cert) {
        CertContextDeleter()(gCurrent);
    }
    gCurrent = cert;
}

void clearCurrentCertificate() { setCurrentCertificate(nullptr); }

}  // namespace notar2
