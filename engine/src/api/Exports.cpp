// The five functions the engine exports.  Nothing else leaves the library (see notar2.map).
#include "Notar2.h"

#include "api/Dispatch.h"
#include "api/EngineStrings.h"
#include "api/ExportGuard.h"
#include "api/RequestLock.h"
#include "api/ResultCodes.h"
#include "paths/SigningPaths.h"
#include "runtime/LastError.h"
#include "runtime/Trace.h"
#include "verify/VerifySignature.h"

namespace {

constexpr const char kVersionText[] =
    "Notar 2.0 (engine " NOTAR2_VERSION ") Copyright (c) 2026 the Notar2 developers\r\n";
static_assert(sizeof kVersionText <= NOTAR2_TEXT_BUFFER_SIZE);

// What a request answers when an exception escaped its path.
NOTAR_RESULT unexpectedFailure() noexcept {
    return {nullptr, notar2::newResultString("XXXX"), notar2::kUnexpectedException};
}

NOTAR_RESULT refusal(int32_t code) { return {nullptr, nullptr, code}; }

}  // namespace

extern "C" NOTAR_RESULT sign(NOTAR_PROP prop) {
    using namespace notar2;
    return guardExport(
        [&] {
            const auto serialised = lockRequests();
            writeTrace("Entering Sign()\r\n");
            const Route route = routeRequest(prop);
            switch (route.path) {
                case SigningPath::Url:
                    return SignURL(prop);
                case SigningPath::SeveralFiles:
                    return SignFiles(prop);
                case SigningPath::XmlDocument:
                    return SignXMLFile(prop);
                case SigningPath::SingleFile:
                    return SignFile(prop);
                case SigningPath::Refused:
                    break;
            }
            return refusal(route.refusal);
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

extern "C" void FreeString(char* text) { notar2::freeResultString(text); }

extern "C" void getVersion(char* buffer) {
    notar2::copyToCallerBuffer(kVersionText, buffer, NOTAR2_TEXT_BUFFER_SIZE);
}

int getErrorMsg(char* buffer) {
    notar2::guardExport([&] {
        const auto serialised = notar2::lockRequests();
        notar2::copyToCallerBuffer(notar2::getLastErrorMessage(), buffer, NOTAR2_TEXT_BUFFER_SIZE);
    });
    return 1;
}
