// The certificate the user chose last: one per process, owned by the engine.
#pragma once

#include <notar2/certsvc.h>

namespace notar2 {

PCCERT_CONTEXT currentCertificate();
// Takes ownership of `cert`, releasing the one held before.
void setCurrentCertificate(PCCERT_CONTEXT cert);
void clearCurrentCertificate();

}  // namespace notar2
