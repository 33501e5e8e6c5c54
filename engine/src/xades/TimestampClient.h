// Asking a time-stamping authority (RFC 3161 over HTTP) for a token, and checking its answer
// before anything is built on it.
#pragma once

#include <cstdint>
#include <string>

#include "xades/Digests.h"

namespace notar2 {

// The answer may be at most this long.
inline constexpr std::size_t kMaxTimestampAnswer = 256 * 1024;

struct TimestampOutcome {
    int32_t code = 0;     // 1, or -55 (not reached), -56 (answer not valid), -57 (not trusted)
    std::string message;  // what went wrong
    Bytes token;          // the token's DER when code is 1
};

// POSTs a request for a token over the SHA-256 digest of `data` (with a random nonce, asking
// for the authority's certificate) to `url`, and checks the answer: granted, the request's
// imprint and nonce, the token's signature, and the authority's certificate
// (TimestampAuthorityTrust.h).  NOTAR2_TSA_TIMEOUT (seconds) bounds the exchange instead of
// the engine's usual download limits.
TimestampOutcome requestTimestamp(const std::string& url, const Bytes& data);

}  // namespace notar2
