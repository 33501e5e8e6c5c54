// Logging in to the token that holds a signing key, before the key is used.
#pragma once

#include <notar2/certsvc.h>

#include <cstdint>

namespace notar2 {

// Logs the key context in: through the reader's own PIN pad when it has one, else with the
// PIN the dialog back-end asks for, which is wiped as soon as the token has it.  A token that
// needs no login is left as it is.  Returns 1, or the failure code, recorded with a message:
// -3 the prompt was cancelled, -49 wrong PIN (with the attempts left when the token tells),
// -50 PIN locked, -51 token removed, -4 any other failure.
int32_t logInToToken(HCRYPTPROV context, const CERT_TOKEN_INFO& token);

}  // namespace notar2
