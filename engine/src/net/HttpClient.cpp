#include "net/HttpClient.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "net/CurlLibrary.h"
#include "runtime/Progress.h"

namespace notar2 {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
// A transfer slower than one byte a second for this long is given up.
constexpr long kStallSeconds = 30;
constexpr long kTransferTimeoutSeconds = 120;
constexpr long kMaxRedirects = 5;

struct CurlDeleter {
    const CurlFunctions* curl;
    void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};
using Handle = std::unique_ptr<CURL, CurlDeleter>;

struct HeaderListDeleter {
    const CurlFunctions* curl;
    void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// A handle for one transfer; empty when libcurl cannot be loaded or made none.
Handle newHandle(const CurlFunctions* curl) {
    if (curl == nullptr) {
        return Handle(nullptr, CurlDeleter{curl});
    }
    return Handle(curl->easyInit(), CurlDeleter{curl});
}

struct Transfer {
    const ReadHandler* onRead;
    bool stoppedByReader = false;  // by the reader or a cancel
    // The request's progress, with the length of the body once it is known.
    Progress* progress = nullptr;
    const CurlFunctions* curl = nullptr;
    CURL* handle = nullptr;
    bool lengthAsked = false;
};

// The download counted as the request's progress; false once the caller cancelled.
bool counted(Transfer& transfer, size_t length) {
    if (!transfer.lengthAsked) {
        transfer.lengthAsked = true;
        curl_off_t expected = -1;
        if (transfer.curl->easyGetinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                       &expected) == CURLE_OK &&
            expected > 0) {
            transfer.progress->growTotal(static_cast<std::uint64_t>(expected));
        }
    }
    return transfer.progress->advance(length);
}

size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if ((transfer->progress != nullptr && !counted(*transfer, length)) ||
        !(*transfer->onRead)(reinterpret_cast<const unsigned char*>(data), length)) {
        transfer->stoppedByReader = true;
        return 0;
    }
    return length;
}

// Called by libcurl about once a second even while nothing arrives, so that a cancel ends a
// stalled transfer at once rather than when the server answers or the stall limit is reached.
int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (!transfer->progress->tick()) {
        transfer->stoppedByReader = true;
        return 1;
    }
    return 0;
}

// Runs a transfer set up by the caller with the options every fetch shares.
FetchStatus perform(const CurlFunctions& curl, CURL* handle, const std::string& url,
                    const ReadHandler& onRead, const FetchPolicy& policy) {
    const auto setOption = curl.easySetopt;
    Transfer transfer{&onRead};
    // Reported as a phase of its own, after which the request's phase goes on.
    std::optional<Progress::Inner> phase;
    if (Progress* progress = Progress::current()) {
        phase.emplace(*progress, NOTAR_PHASE_FETCHING, 0);
        if (progress->cancelled()) {
            return FetchStatus::CannotOpen;
        }
        transfer.progress = progress;
        transfer.curl = &curl;
        transfer.handle = handle;
    }
    setOption(handle, CURLOPT_URL, url.c_str());
    setOption(handle, CURLOPT_USERAGENT, kUserAgent);
    setOption(handle, CURLOPT_PROTOCOLS_STR, policy.protocols);
    setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, policy.protocols);
    setOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // An error page is no revocation list.
    setOption(handle, CURLOPT_FAILONERROR, 1L);
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    const long limit = policy.timeoutSeconds;
    setOption(handle, CURLOPT_CONNECTTIMEOUT,
              limit > 0 ? std::min(limit, kConnectTimeoutSeconds) : kConnectTimeoutSeconds);
    setOption(handle, CURLOPT_TIMEOUT, limit > 0 ? limit : kTransferTimeoutSeconds);
    setOption(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(handle, CURLOPT_LOW_SPEED_TIME,
              limit > 0 ? std::min(limit, kStallSeconds) : kStallSeconds);
    setOption(handle, CURLOPT_BUFFERSIZE, static_cast<long>(kReadSize));
    setOption(handle, CURLOPT_WRITEFUNCTION, receive);
    setOption(handle, CURLOPT_WRITEDATA, &transfer);
    if (transfer.progress != nullptr) {
        setOption(handle, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
        setOption(handle, CURLOPT_XFERINFODATA, &transfer);
        setOption(handle, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl.easyPerform(handle);
    if (result == CURLE_OK) {
        if (transfer.progress != nullptr && !transfer.progress->end()) {
            return FetchStatus::ReadFailed;
        }
        return FetchStatus::Complete;
    }
    if (transfer.stoppedByReader) {
        return FetchStatus::ReadFailed;
    }
    long status = 0;
    curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const bool answered = status != 0 && result != CURLE_HTTP_RETURNED_ERROR;
    return answered ? FetchStatus::ReadFailed : FetchStatus::CannotOpen;
}

}  // namespace

FetchStatus fetchUrl(const std::string& url, const ReadHandler& onRead, const FetchPolicy& policy) {
    const CurlFunctions* curl = curlFunctions();
    const Handle handle = newHandle(curl);
    if (!handle) {
        return FetchStatus::CannotOpen;
    }
    return perform(*curl, handle.get(), url, onRead, policy);
}

FetchStatus postToUrl(const std::string& url, const std::string& contentType,
                      const std::vector<unsigned char>& body, const ReadHandler& onRead,
                      const FetchPolicy& policy) {
    const CurlFunctions* curl = curlFunctions();
    const Handle handle = newHandle(curl);
    if (!handle) {
        return FetchStatus::CannotOpen;
    }
    HeaderList headers(curl->slistAppend(nullptr, ("Content-Type: " + contentType).c_str()),
                       HeaderListDeleter{curl});
    if (!headers) {
        return FetchStatus::CannotOpen;
    }
    const auto setOption = curl->easySetopt;
    CURL* transfer = handle.get();
    setOption(transfer, CURLOPT_HTTPHEADER, headers.get());
    setOption(transfer, CURLOPT_POSTFIELDS, body.data());
    setOption(transfer, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // A redirected request stays a POST with its body.
    setOption(transfer, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    return perform(*curl, transfer, url, onRead, policy);
}

}  // namespace notar2
