#pragma once

#include "Notar2.h"

namespace notar2 {

// Verifies the first signature of the document named by prop.cFileNames, checks the
// certificate it carries, and answers with the status string and the code.
NOTAR_RESULT VerifySignature(NOTAR_PROP prop);

}  // namespace notar2
