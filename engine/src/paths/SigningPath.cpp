/*
 * Runs one signing operation around a caller-supplied body and turns every exit into the same
 * three-part result. The last-error record is cleared before the optional early check, the key and
 * the body, so what it holds at the end comes from this run. The status buffer and the dialog are
 * filled while the key is acquired, and the dialog is shown only after the key has gone out of
 * scope.
 */
#include "paths/SigningPath.h"

#include "api/EngineStrings.h"
#include "certs/CertificateStatus.h"
#include "codes/ResultCodes.h"
#include "dialogs/Dialogs.h"
#include "keys/SigningKey.h"
#include "runtime/LastError.h"
#include "runtime/Trace.h"

namespace notar2 {
namespace {

NOTAR_RESULT answer(std::optional<ResultText>& xml, const char* status, int32_t code) {
    return {xml ? xml->release() : nullptr, newResultString(status), code};
}

}  // namespace

NOTAR_RESULT runSigningPath(const NOTAR_PROP& prop, const SigningOptions& options,
                            const PathFrame& frame, const PathBody& body) {
    writeTrace(frame.entering);
    char status[] = "XXXX";
    std::optional<ResultText> xml;
    writeTrace("Clear error code.\r\n");
    resetLastError();
    StatusDialog dialog = StatusDialog::forSigning();
    if (frame.beforeKey) {
        const int32_t code = frame.beforeKey();
        if (code != kSuccess) {
            return answer(xml, status, code);
        }
    }

    bool certificateKey = false;
    int32_t code = kSuccess;
    {
        SigningKey key;
        code = acquireSigningKey(prop, options, status, dialog, key, frame.traceKeySteps);
        if (code != kSuccess) {
            return answer(xml, status, code);
        }
        certificateKey = !key.isHmac();
        xml = body(key, code);
    }  // the key's contexts are released here
    if (!xml) {
        return answer(xml, status, code);
    }
    if (prop.bShowDlg != 0 && certificateKey) {
        showStatusDialog(dialog);
    }
    writeTrace(frame.exiting);
    // The code comes from the last-error record, not from `code`, so an error recorded while text
    // was still produced reaches the caller.
    return answer(xml, status, getLastErrorCode());
}

}  // namespace notar2
