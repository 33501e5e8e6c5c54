#pragma once

#include "Notar2.h"

namespace notar2 {

// Verifies the signature document named by prop.cFileNames.
NOTAR_RESULT VerifySignature(NOTAR_PROP prop);

}  // namespace notar2
