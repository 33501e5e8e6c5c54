#include "verify/VerifySignature.h"

#include "paths/UnavailablePath.h"

namespace notar2 {

NOTAR_RESULT VerifySignature(NOTAR_PROP) {
    return unavailablePath("Entering VerifySignature()\r\n", "Verifying a signature");
}

}  // namespace notar2
