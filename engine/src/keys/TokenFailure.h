// A token's refusal met while the security library signs.  The library's exceptions cannot
// carry it, so the token key objects note it here before they throw, and the signing paths
// report it in place of the library's own failure.
#pragma once

#include <cstdint>
#include <optional>

namespace notar2 {

struct TokenFailure {
    int32_t code;         // -51 or -52
    const char* message;  // a literal
};

// Kept for the calling thread until taken.
void noteTokenFailure(TokenFailure failure);
// The failure noted since the last take, if any; clears it.
std::optional<TokenFailure> takeTokenFailure();

// The result code of a certificate-services error about a token (wrong PIN, locked PIN,
// removed token, refused key, PIN pad cancelled), or `otherwise` for any other error.
int32_t tokenResultCode(uint32_t certServicesError, int32_t otherwise);

}  // namespace notar2
