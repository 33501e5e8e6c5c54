/*
 * Opens the token for signing before its key is used. The state the caller has already read
 * decides the course: a locked PIN fails at once, a token without login passes, and otherwise the
 * PIN comes from the reader's pad or the prompt. Each failure is recorded here, so the caller only
 * has to return the code.
 */
#include "keys/TokenLogin.h"

#include <optional>
#include <string>

#include "certs/CertFunctions.h"
#include "codes/ResultCodes.h"
#include "dialogs/Dialogs.h"
#include "keys/TokenFailure.h"
#include "runtime/LastError.h"

namespace notar2 {
namespace {

int32_t fail(int32_t code, const std::string& message) {
    recordError(code, message);
    return code;
}

// What the token says about its PIN after a wrong one.
std::string afterWrongPin(HCRYPTPROV context, const std::string& label) {
    // This text is the fallback: it is returned unchanged when the token cannot be queried again
    // or sets neither PIN flag.
    std::string message = "Wrong PIN for the token " + label + ".";
    auto getInfo = NOTAR2_CERT_FUNCTION(CryptGetTokenInfo);
    CERT_TOKEN_INFO now{};
    now.cbSize = sizeof now;
    if (getInfo == nullptr || getInfo(context, &now) == 0) {
        return message;
    }
    // Locked is tested before the final try, so that a token reporting both flags is not said to
    // have an attempt left.
    if ((now.flags & CERT_TOKEN_PIN_LOCKED) != 0) {
        return message + " The PIN is now locked.";
    }
    if ((now.flags & CERT_TOKEN_PIN_FINAL_TRY) != 0) {
        return message + " One attempt left before the PIN is locked.";
    }
    return message;
}

}  // namespace

int32_t logInToToken(HCRYPTPROV context, const CERT_TOKEN_INFO& token) {
    const std::string label = token.label;
    if ((token.flags & CERT_TOKEN_PIN_LOCKED) != 0) {
        return fail(kPinLocked, "The PIN of the token " + label + " is locked.");
    }
    if ((token.flags & CERT_TOKEN_LOGIN_REQUIRED) == 0) {
        return kSuccess;
    }
    auto setParam = NOTAR2_CERT_FUNCTION(CryptSetProvParam);
    auto lastError = NOTAR2_CERT_FUNCTION(GetLastError);
    // Both functions are required before any PIN is asked for: without lastError a wrong PIN could
    // not be told from a removed token.
    if (setParam == nullptr || lastError == nullptr) {
        return fail(kPrivateKeyUnavailable, "");
    }

    int loggedIn = 0;
    // A null PIN tells the services to let the reader collect it, so no PIN passes through this
    // process.
    if ((token.flags & CERT_TOKEN_PROTECTED_AUTH_PATH) != 0) {
        // The reader asks for the PIN on its own pad.
        loggedIn = setParam(context, PP_SIGNATURE_PIN, nullptr, 0);
    } else {
        std::optional<Secret> pin = promptTokenPin(label);
        if (!pin) {
            return fail(kNoCertificateChosen, "");
        }
        loggedIn = setParam(context, PP_SIGNATURE_PIN,
                            reinterpret_cast<const unsigned char*>(pin->c_str()), 0);
    }  // the PIN is wiped here
    if (loggedIn != 0) {
        return kSuccess;
    }

    const uint32_t error = lastError();
    // A cancel on the reader's pad maps to kNoCertificateChosen, the same code as a cancelled
    // prompt, and is recorded by the default case without a message.
    switch (const int32_t code = tokenResultCode(error, kPrivateKeyUnavailable)) {
        case kWrongPin:
            return fail(code, afterWrongPin(context, label));
        case kPinLocked:
            return fail(code, "The PIN of the token " + label + " is locked.");
        case kTokenRemoved:
            return fail(code, "The token " + label + " was removed.");
        default:
            return fail(code, "");
    }
}

}  // namespace notar2
