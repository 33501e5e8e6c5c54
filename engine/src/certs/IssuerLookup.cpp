/*
 * Tries the "CA" store, then "ROOT", then the optional carried store, and stops at the first that
 * yields an issuer. The result keeps both opened stores, so that findStoredCRL can go on to search
 * one of them.
 */
#include "certs/IssuerLookup.h"

#include "codes/ResultCodes.h"
#include "runtime/LastError.h"

namespace notar2 {

std::optional<IssuerLookup> findIssuerInStores(PCCERT_CONTEXT cert, uint32_t flags,
                                               int32_t notFoundCode, HCERTSTORE carried) {
    IssuerLookup lookup{openCertStore("CA"), nullptr, nullptr, flags};
    if (!lookup.ca) {
        recordError(kCaStoreNotOpened, "");
        return std::nullopt;
    }
    lookup.root = openCertStore("ROOT");
    if (!lookup.root) {
        recordError(kRootStoreNotOpened, "");
        return std::nullopt;
    }
    auto getIssuer = NOTAR2_REQUIRE_CERT_FUNCTION(CertGetIssuerCertificateFromStore);
    if (getIssuer == nullptr) {
        return std::nullopt;
    }
    for (HCERTSTORE store : {lookup.ca.get(), lookup.root.get(), carried}) {
        if (store == nullptr) {
            continue;
        }
        // The call overwrites the flags with its findings, so each store must start again from the
        // requested checks.
        lookup.flags = flags;
        lookup.issuer.reset(getIssuer(store, cert, nullptr, &lookup.flags));
        if (lookup.issuer) {
            return lookup;
        }
    }
    recordError(notFoundCode, "");
    return std::nullopt;
}

}  // namespace notar2
