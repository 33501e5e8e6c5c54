// Whether a time-stamping authority's certificate may be trusted with time-stamps: a
// critical extendedKeyUsage of timeStamping, and a chain to a trusted root of the store
// (ROOT, with intermediates from CA) for that usage.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <string>

namespace notar2 {

// Empty when the certificate is trusted at `when` (seconds since 1970; null: now),
// otherwise what is wrong with it.
std::string timestampAuthorityProblem(X509* certificate, const int64_t* when);

}  // namespace notar2
