#include "ProgressThread.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <notar2/EllipticSignature.h>

#include "EngineLibrary.h"
#include "SignedOutput.h"

namespace notar2::wizard {
namespace {

// A request with the fields every kind sets alike; the routines set the rest.
NOTAR_PROP baseRequest(const ProgressThread& worker) {
    NOTAR_PROP prop{};
    prop.cFileNames = worker.requestFileNames.c_str();
    prop.bShowDlg = 1;
    prop.bCheckCRL = worker.requestCheckCRL ? 1 : 0;
    prop.cURIId = nullptr;
    prop.cSigId = nullptr;
    return prop;
}

}  // namespace

ProgressThread::ProgressThread(std::string engineFile, MessageSink showMessage)
    : engineFile_(std::move(engineFile)), showMessage_(std::move(showMessage)) {}

ProgressThread::~ProgressThread() { wait(); }

void ProgressThread::start() {
    finished_.store(false, std::memory_order_release);
    thread_ = std::thread([this] {
        execute();
        finished_.store(true, std::memory_order_release);
    });
}

void ProgressThread::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ProgressThread::execute() {
    switch (kind) {
        case kKindSingleFile:
            signFile();
            break;
        case kKindSeveralFiles:
            signFiles();
            break;
        case kKindXmlDocument:
            signXMLFile();
            break;
        case kKindVerification:
            verifySignature();
            break;
        case kKindUrl:
            signURL();
            break;
        default:
            running.store(false, std::memory_order_release);
            break;
    }
    // The password is not needed any more: do not keep it in memory longer than the call.
    std::fill(requestPassword.begin(), requestPassword.end(), '\0');
}

// An HMAC key when the user typed a password, otherwise empty text: the engine then signs
// with a certificate.
const char* ProgressThread::password() const { return requestPassword.c_str(); }

void ProgressThread::signFile() {
    NOTAR_PROP prop = baseRequest(*this);
    prop.xmlNodePaths = "";
    prop.sigType = requestSigType;
    prop.hmacPassword = password();
    call("sign", "Can't find signFile() function in Notar2.dll.", prop);
}

void ProgressThread::signFiles() {
    NOTAR_PROP prop = baseRequest(*this);
    prop.xmlNodePaths = requestNodePaths.c_str();
    prop.sigType = requestSigType;
    prop.hmacPassword = password();
    call("sign", "Can't find signFiles() function in Notar2.dll.", prop);
}

void ProgressThread::signXMLFile() {
    NOTAR_PROP prop = baseRequest(*this);
    prop.xmlNodePaths = requestNodePaths.c_str();
    prop.sigType = requestSigType;
    prop.hmacPassword = password();
    call("sign", "Can't find signXMLFile() function in Notar2.dll.", prop);
}

void ProgressThread::signURL() {
    NOTAR_PROP prop = baseRequest(*this);
    prop.xmlNodePaths = nullptr;
    prop.sigType = SIG_TYPE_DETACHED;
    prop.hmacPassword = password();
    call("sign", "Can't find signURL() function in Notar2.dll.", prop);
}

void ProgressThread::verifySignature() {
    NOTAR_PROP prop = baseRequest(*this);
    prop.xmlNodePaths = nullptr;
    prop.sigType = SIG_TYPE_DETACHED;
    prop.hmacPassword = nullptr;
    call("verifySignature", "Can't find verifySignature() function in Notar2.dll.", prop);
}

OperationProgress ProgressThread::progress() const {
    OperationProgress now;
    now.phase = progressPhase_.load(std::memory_order_acquire);
    now.done = progressDone_.load(std::memory_order_relaxed);
    now.total = progressTotal_.load(std::memory_order_relaxed);
    return now;
}

int ProgressThread::reportProgress(void* context, uint64_t done, uint64_t total, int phase) {
    auto* worker = static_cast<ProgressThread*>(context);
    worker->progressDone_.store(done, std::memory_order_relaxed);
    worker->progressTotal_.store(total, std::memory_order_relaxed);
    worker->progressPhase_.store(phase, std::memory_order_release);
    return worker->cancelRequested() ? 1 : 0;
}

void ProgressThread::call(const char* function, const char* missingMessage,
                          const NOTAR_PROP& request) {
    EngineLibrary engine(engineFile_);
    if (!engine) {
        showMessage_("Can't find Notar2.dll. Error: " + std::to_string(engine.errorNumber()));
        running.store(false, std::memory_order_release);
        return;
    }
    // A digest, a profile or a scheme needs the options; without them an engine that lacks the
    // options functions still does the work, only without progress and cancel.
    const bool needsOptions = signing() && (!requestDigest.empty() || !requestProfile.empty() ||
                                            !requestTimestampUrl.empty() || !requestScheme.empty());
    // A verification validates when the engine can, for the report of every signature; its
    // status and code are those verification answers.
    const auto validate =
        signing()
            ? nullptr
            : engine.function<NOTAR2_VALIDATEWITHOPTIONS_FN>(NOTAR2_VALIDATEWITHOPTIONS_SYMBOL);
    // signWithOptions, verifyWithOptions and validateWithOptions share their type.
    const auto callWithOptions =
        validate != nullptr
            ? validate
            : engine.function<NOTAR2_SIGNWITHOPTIONS_FN>(
                  signing() ? NOTAR2_SIGNWITHOPTIONS_SYMBOL : NOTAR2_VERIFYWITHOPTIONS_SYMBOL);
    const auto call = needsOptions || callWithOptions != nullptr
                          ? nullptr
                          : engine.function<NOTAR2_SIGN_FN>(function);
    if (call == nullptr && callWithOptions == nullptr) {
        showMessage_(needsOptions ? "Can't find signWithOptions() function in Notar2.dll."
                                  : missingMessage);
    } else {
        if (callWithOptions != nullptr) {
            NOTAR_OPTIONS options;
            std::memset(&options, 0, sizeof options);
            options.cbSize = sizeof options;
            if (signing()) {
                options.digestAlgorithm = requestDigest.empty() ? nullptr : requestDigest.c_str();
                options.profile = requestProfile.empty() ? nullptr : requestProfile.c_str();
                options.timestampUrl =
                    requestTimestampUrl.empty() ? nullptr : requestTimestampUrl.c_str();
                options.signatureScheme = requestScheme.empty() ? nullptr : requestScheme.c_str();
            }
            if (validate != nullptr) {
                options.reportFormat = "json";
            }
            options.progress = &ProgressThread::reportProgress;
            options.progressContext = this;
            result = callWithOptions(request, &options);
            if (validate != nullptr && result.xml != nullptr) {
                report_ = result.xml;
            }
            // A plain request answers as sign() would, which refuses a key that is not RSA.
            if (signing() && !needsOptions && result.xml != nullptr &&
                signedWithEllipticCurveKey(result.xml, request.sigType, request.cFileNames)) {
                result.error = kKeyRefusedBySign;
            }
        } else {
            result = call(request);
        }
        if (signing() && result.error == 1) {
            // A cancel that came after the engine's last safe point still keeps the
            // destination: the user asked for nothing to be written.
            if (cancelRequested()) {
                result.error = kCancelledCode;
            } else {
                saveError_ = writeSignedDocument(outputFile, result.xml);
            }
        }
    }
    // From here on the form reads the result: the worker only reads it too.
    char* const xml = result.xml;
    char* const status = result.status;
    running.store(false, std::memory_order_release);

    const auto freeString = engine.function<NOTAR2_FREESTRING_FN>("FreeString");
    if (freeString != nullptr) {
        if (status != nullptr) {
            freeString(status);
        }
        if (xml != nullptr) {
            freeString(xml);
        }
    }
    engine.unload();
}

}  // namespace notar2::wizard
