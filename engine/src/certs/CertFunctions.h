// Functions of the certificate services library, found by name when an operation needs
// them, and owners for the handles they return.
#pragma once

#include <notar2/certsvc.h>

#include <memory>

#include "runtime/CertServices.h"

namespace notar2 {

// The function `name` of the certificate services with the type of its declaration, or null.
template <typename Fn>
Fn findCertFunction(const char* name) {
    return reinterpret_cast<Fn>(certServicesFunction(name));
}

#define NOTAR2_CERT_FUNCTION(name) ::notar2::findCertFunction<decltype(&::name)>(#name)

// As findCertFunction, but a missing function is recorded (-13) as the checks require.
void* requireCertFunctionAddress(const char* name);

template <typename Fn>
Fn requireCertFunction(const char* name) {
    return reinterpret_cast<Fn>(requireCertFunctionAddress(name));
}

#define NOTAR2_REQUIRE_CERT_FUNCTION(name) ::notar2::requireCertFunction<decltype(&::name)>(#name)

struct CertContextDeleter {
    void operator()(PCCERT_CONTEXT cert) const;
};
struct CertStoreDeleter {
    void operator()(HCERTSTORE store) const;
};
struct CrlContextDeleter {
    void operator()(PCCRL_CONTEXT crl) const;
};

using CertContextPtr = std::unique_ptr<const CERT_CONTEXT, CertContextDeleter>;
using CertStorePtr = std::unique_ptr<CertStore, CertStoreDeleter>;
using CrlContextPtr = std::unique_ptr<const CRL_CONTEXT, CrlContextDeleter>;

// Opens "MY", "CA" or "ROOT"; null when the store (or the library) is not available.
CertStorePtr openCertStore(const char* name);

}  // namespace notar2
