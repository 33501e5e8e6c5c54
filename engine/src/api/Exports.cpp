// The eight functions the engine exports.  Nothing else leaves the library (see notar2.map).
#include "Notar2.h"

#include <notar2/ResultTexts.h>

#include "api/Dispatch.h"
#include "api/EngineStrings.h"
#include "api/ExportGuard.h"
#include "api/SigningOptions.h"
#include "api/ValidationOptions.h"
#include "codes/ResultCodes.h"
#include "paths/SigningPaths.h"
#include "runtime/LastError.h"
#include "runtime/Progress.h"
#include "runtime/RequestLock.h"
#include "runtime/Trace.h"
#include "verify/ValidateWithReport.h"
#include "verify/VerifySignature.h"
#include "xades/XadesRequest.h"

namespace {

constexpr const char kVersionText[] =
    "Notar 2.0 (engine " NOTAR2_VERSION ") Copyright (c) 2026 the Notar2 developers\r\n";
// sizeof counts the NUL, so getVersion never has to cut the text.
static_assert(sizeof kVersionText <= NOTAR2_TEXT_BUFFER_SIZE);

// What a request answers when an exception escaped its path.
NOTAR_RESULT unexpectedFailure() noexcept {
    // Running out of memory gives a null status here instead of a throw, as guardExport accepts
    // only a fallback that cannot throw.
    return {nullptr, notar2::newResultString("XXXX"), notar2::kUnexpectedException};
}

NOTAR_RESULT refusal(int32_t code) { return {nullptr, nullptr, code}; }

// Runs a request with the caller's progress callback, if any, as the current record.  A
// request the caller cancelled answers -64 with nothing, whatever its path made of the stop.
template <typename Request>
NOTAR_RESULT withProgress(const notar2::SigningOptions& options, Request&& request) {
    using namespace notar2;
    // Without a callback nobody can cancel, so the request runs directly and its exceptions go
    // straight to guardExport.
    if (options.progress == nullptr) {
        return request();
    }
    Progress progress(options.progress, options.progressContext);
    // Declared after the progress record, so it is destroyed first and the record outlives its
    // time as the current one.
    const Progress::Scope scope(&progress);
    // Starts with null pointers, so that the frees below are harmless when the request threw
    // before it gave a result.
    NOTAR_RESULT result{};
    try {
        result = request();
    } catch (...) {
        // An exception after a cancellation counts as part of the stop and is dropped; any other
        // goes on to guardExport and becomes unexpectedFailure.
        if (!progress.cancelled()) {
            throw;
        }
    }
    if (!progress.cancelled()) {
        return result;
    }
    // The path may have finished before the stop was noticed. Its strings are freed here because
    // the refusal carries none, and the caller could never release them.
    freeResultString(result.xml);
    freeResultString(result.status);
    // Clears what the path recorded while it was being stopped, so that the cancellation is the
    // error the caller reads.
    resetLastError();
    recordError(kCancelledByCaller, codeText(kCancelledByCaller));
    return refusal(kCancelledByCaller);
}

}  // namespace

namespace {

// `sign` and `signWithOptions`: the route by the request's name and type, then its path.
NOTAR_RESULT signRequest(const NOTAR_PROP& prop, const notar2::SigningOptions& options) {
    using namespace notar2;
    writeTrace("Entering Sign()\r\n");
    const Route route = routeRequest(prop);
    switch (route.path) {
        case SigningPath::Url:
            return SignURL(prop, options);
        case SigningPath::SeveralFiles:
            return SignFiles(prop, options);
        case SigningPath::XmlDocument:
            return SignXMLFile(prop, options);
        case SigningPath::SingleFile:
            return SignFile(prop, options);
        case SigningPath::Refused:
            break;
    }
    // Only a refused route gets here; both strings stay null and the code tells the reason.
    return refusal(route.refusal);
}

}  // namespace

extern "C" NOTAR_RESULT sign(NOTAR_PROP prop) {
    return notar2::guardExport(
        [&] {
            // Taken inside the guard, so a failure to lock is caught too, and held until the
            // request has its result.
            const auto serialised = notar2::lockRequests();
            // The default options mean SHA-1, PKCS1, RSA keys only and no callback, so
            // withProgress is not needed.
            return signRequest(prop, notar2::SigningOptions{});
        },
        unexpectedFailure);
}

extern "C" NOTAR_RESULT signWithOptions(NOTAR_PROP prop, const NOTAR_OPTIONS* options) {
    return notar2::guardExport(
        [&] {
            const auto serialised = notar2::lockRequests();
            notar2::SigningOptions read;
            // The order matters: the record is read first because both checks look at the options
            // it fills in, and each step runs only if the one before gave kSuccess. A refusal here
            // comes before any signing path or progress callback has started.
            int32_t code = notar2::readSigningOptions(options, read);
            if (code == notar2::kSuccess) {
                code = notar2::checkXadesRequest(prop, read);
            }
            if (code == notar2::kSuccess) {
                code = notar2::checkSignatureScheme(prop, read);
            }
            if (code != notar2::kSuccess) {
                return refusal(code);
            }
            return withProgress(read, [&] { return signRequest(prop, read); });
        },
        unexpectedFailure);
}

extern "C" NOTAR_RESULT verifySignature(NOTAR_PROP prop) {
    return notar2::guardExport(
        [&] {
            const auto serialised = notar2::lockRequests();
            return notar2::VerifySignature(prop);
        },
        unexpectedFailure);
}

extern "C" NOTAR_RESULT verifyWithOptions(NOTAR_PROP prop, const NOTAR_OPTIONS* options) {
    return notar2::guardExport(
        [&] {
            const auto serialised = notar2::lockRequests();
            notar2::SigningOptions read;
            const int32_t code = notar2::readSigningOptions(options, read);
            if (code != notar2::kSuccess) {
                return refusal(code);
            }
            // VerifySignature is not given the options; they serve only for the progress callback.
            // A record with an unsupported digest or profile is refused all the same.
            return withProgress(read, [&] { return notar2::VerifySignature(prop); });
        },
        unexpectedFailure);
}

extern "C" NOTAR_RESULT validateWithOptions(NOTAR_PROP prop, const NOTAR_OPTIONS* options) {
    return notar2::guardExport(
        [&] {
            const auto serialised = notar2::lockRequests();
            // Done before the options are read, because readValidationOptions records why it
            // refuses. A reset after it would lose that reason, and with none an earlier request's
            // error could still stand.
            notar2::resetLastError();
            notar2::SigningOptions read;
            notar2::ValidationOptions validation;
            int32_t code = notar2::readSigningOptions(options, read);
            if (code == notar2::kSuccess) {
                // Runs only on a record whose size readSigningOptions has accepted, since it
                // relies on cbSize to know which fields are there.
                code = notar2::readValidationOptions(options, validation);
            }
            if (code != notar2::kSuccess) {
                return refusal(code);
            }
            return withProgress(read, [&] { return notar2::ValidateWithReport(prop, validation); });
        },
        unexpectedFailure);
}

// Callers must release result strings through this and not with their own free: a text may begin
// inside its block, and only the registry knows where the block starts.
extern "C" void FreeString(char* text) { notar2::freeResultString(text); }

extern "C" void getVersion(char* buffer) {
    notar2::copyToCallerBuffer(kVersionText, buffer, NOTAR2_TEXT_BUFFER_SIZE);
}

// Waits for a running request to end, so the message is not read while it is being changed. The
// answer is 1 even when an exception kept the text from being copied.
int getErrorMsg(char* buffer) {
    notar2::guardExport([&] {
        const auto serialised = notar2::lockRequests();
        notar2::copyToCallerBuffer(notar2::getLastErrorMessage(), buffer, NOTAR2_TEXT_BUFFER_SIZE);
    });
    return 1;
}
