#include "net/HttpClient.h"

#include <curl/curl.h>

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

}  // namespace

FetchStatus fetchUrl(const std::string& url, const ReadHandler& onRead, const FetchPolicy& policy) {
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return FetchStatus::CannotOpen;
    }
    Transfer transfer{&onRead};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, policy.protocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, policy.protocols);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // An error page is no revocation list.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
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

}  // namespace notar2
