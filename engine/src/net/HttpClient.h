// A small client for resources named by URL: bounded in time, failing on HTTP error
// statuses, delivering the body in reads of at most kReadSize bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace notar2 {

inline constexpr std::size_t kReadSize = 1024;
inline constexpr const char* kUserAgent = "Notar";

enum class FetchStatus {
    Complete,    // the whole body was read
    CannotOpen,  // no connection, no answer, or an HTTP error status
    ReadFailed,  // the transfer broke off after the answer began, or the reader stopped it
};

// Called with each read (at most kReadSize bytes); returning false stops the transfer.
using ReadHandler = std::function<bool(const unsigned char* data, std::size_t length)>;

// The schemes a fetch may use, also across redirects, in libcurl's notation ("http",
// "http,https,ftp").
struct FetchPolicy {
    const char* protocols = "http";
    // When positive, the whole exchange (and each of its waits) ends after this many seconds
    // instead of the client's usual limits.
    long timeoutSeconds = 0;
};

FetchStatus fetchUrl(const std::string& url, const ReadHandler& onRead,
                     const FetchPolicy& policy = {});

// POSTs `body` as `contentType` and delivers the answer as fetchUrl does.
FetchStatus postToUrl(const std::string& url, const std::string& contentType,
                      const std::vector<unsigned char>& body, const ReadHandler& onRead,
                      const FetchPolicy& policy);

}  // namespace notar2
