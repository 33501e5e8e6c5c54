// Finding a certificate's issuer in the user's "CA" store, else in "ROOT", else among the
// certificates a signature carries.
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

// Opens both stores and finds the issuer of `cert`, asking for the checks in `flags`; then in
// `carried`, when given, which is looked at last so that a stored issuer always comes first.
// Failures are recorded: -27 or -28 for a store that cannot be opened, -13 for a missing
// function, `notFoundCode` when no store holds the issuer.
std::optional<IssuerLookup> findIssuerInStores(PCCERT_CONTEXT cert, uint32_t flags,
                                               int32_t notFoundCode, HCERTSTORE carried = nullptr);

}  // namespace notar2
