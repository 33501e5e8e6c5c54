#include "verify/VerifySignature.h"

#include "api/EngineStrings.h"
#include "api/ResultCodes.h"
#include "runtime/LastError.h"
#include "runtime/Trace.h"

namespace notar2 {

// Verification comes with its own module; until then a request is answered as one that
// failed unexpectedly, with a message that says why.
NOTAR_RESULT VerifySignature(NOTAR_PROP) {
    writeTrace("Entering VerifySignature()\r\n");
    resetLastError();
    recordError(kUnexpectedException, "Verifying a signature is not available in this build.");
    return {nullptr, newResultString("XXXX"), kUnexpectedException};
}

}  // namespace notar2
