#include "keys/TokenFailure.h"

#include <notar2/certsvc.h>

#include <utility>

#include "codes/ResultCodes.h"

namespace notar2 {
namespace {

// Trivially destructible: a thread-local with a destructor would be run at thread exit from a
// library that may be unloaded by then.
thread_local TokenFailure tNoted{0, nullptr};

}  // namespace

void noteTokenFailure(TokenFailure failure) { tNoted = failure; }

std::optional<TokenFailure> takeTokenFailure() {
    const TokenFailure noted = std::exchange(tNoted, TokenFailure{0, nullptr});
    return noted.code != 0 ? std::optional<TokenFailure>(noted) : std::nullopt;
}

int32_t tokenResultCode(uint32_t certServicesError, int32_t otherwise) {
    switch (certServicesError) {
        case SCARD_W_WRONG_CHV:
            return kWrongPin;
        case SCARD_W_CHV_BLOCKED:
            return kPinLocked;
        case SCARD_W_REMOVED_CARD:
            return kTokenRemoved;
        case NTE_PERM:
            return kTokenRefusedKey;
        case SCARD_W_CANCELLED_BY_USER:  // on the reader's own PIN pad
            return kNoCertificateChosen;
        default:
            return otherwise;
    }
}

}  // namespace notar2
