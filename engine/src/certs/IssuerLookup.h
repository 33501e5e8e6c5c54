// Finding a certificate's issuer in the user's "CA" store, else in "ROOT".
#pragma once

#include <cstdint>
#include <optional>

#include "certs/CertFunctions.h"

namespace notar2 {

struct IssuerLookup {
    CertStorePtr ca;
    CertStorePtr root;
    CertContextPtr issuer;
    uint32_t flags;  // the verification flags as the look-up returned them
};

// Opens both stores and finds the issuer of `cert`, asking for the checks in `flags`.
// Failures are recorded: -27 or -28 for a store that cannot be opened, -13 for a missing
// function, `notFoundCode` when neither store holds the issuer.
std::optional<IssuerLookup> findIssuerInStores(PCCERT_CONTEXT cert, uint32_t flags,
                                               int32_t notFoundCode);

}  // namespace notar2
