// A small HTTP client for revocation lists: plain HTTP only, bounded in time, delivering
// the body in reads of at most kReadSize bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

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

FetchStatus fetchUrl(const std::string& url, const ReadHandler& onRead);

}  // namespace notar2
