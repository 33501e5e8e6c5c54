/*
 * Builds a fixed failure answer without doing any work; the record is reset before the error is
 * recorded, because the other order would wipe the message the caller reads.
 */
#include "paths/UnavailablePath.h"

#include <string>

#include "api/EngineStrings.h"
#include "api/ResultCodes.h"
#include "runtime/LastError.h"
#include "runtime/Trace.h"

namespace notar2 {

NOTAR_RESULT unavailablePath(std::string_view entering, std::string_view operation) {
    writeTrace(entering);
    NOTAR_RESULT result{nullptr, newResultString("XXXX"), kUnexpectedException};
    writeTrace("Clear error code.\r\n");
    resetLastError();
    recordError(kUnexpectedException,
                std::string(operation) + " is not available in this build of the engine.");
    return result;
}

}  // namespace notar2
