#include "net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace notar2 {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
// A transfer slower than one byte a second for this long is given up.
constexpr long kStallSeconds = 30;
constexpr long kTransferTimeoutSeconds = 120;
constexpr long kMaxRedirects = 5;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct Transfer {
    const ReadHandler* onRead;
    bool stoppedByReader = false;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!(*transfer->onRead)(reinterpret_cast<const unsigned char*>(data), length)) {
        transfer->stoppedByReader = true;
        return 0;
    }
    return length;
}

// Runs a transfer set up by the caller with the options every fetch shares.
FetchStatus perform(CURL* handle, const std::string& url, const ReadHandler& onRead,
                    const FetchPolicy& policy) {
    Transfer transfer{&onRead};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, policy.protocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, policy.protocols);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // An error page is no revocation list.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    const long limit = policy.timeoutSeconds;
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     limit > 0 ? std::min(limit, kConnectTimeoutSeconds) : kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, limit > 0 ? limit : kTransferTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     limit > 0 ? std::min(limit, kStallSeconds) : kStallSeconds);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(kReadSize));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK) {
        return FetchStatus::Complete;
    }
    if (transfer.stoppedByReader) {
        return FetchStatus::ReadFailed;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const bool answered = status != 0 && result != CURLE_HTTP_RETURNED_ERROR;
    return answered ? FetchStatus::ReadFailed : FetchStatus::CannotOpen;
}

}  // namespace

FetchStatus fetchUrl(const std::string& url, const ReadHandler& onRead, const FetchPolicy& policy) {
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return FetchStatus::CannotOpen;
    }
    return perform(curl.get(), url, onRead, policy);
}

FetchStatus postToUrl(const std::string& url, const std::string& contentType,
                      const std::vector<unsigned char>& body, const ReadHandler& onRead,
                      const FetchPolicy& policy) {
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return FetchStatus::CannotOpen;
    }
    HeaderList headers(curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str()));
    if (!headers) {
        return FetchStatus::CannotOpen;
    }
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // A redirected request stays a POST with its body.
    curl_easy_setopt(handle, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    return perform(handle, url, onRead, policy);
}

}  // namespace notar2
