// A certificate store: the certificates (and, in "CA", the CRLs) of one store folder, read
// when the store is opened, or an in-memory store with no folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Objects.h"

struct CertStore {
    std::string name;
    std::string folder;                     // empty for an in-memory store
    std::vector<CertObject*> certificates;  // in byte order of their file names
    std::vector<CrlObject*> crls;

    CertStore() = default;
    CertStore(const CertStore&) = delete;
    CertStore& operator=(const CertStore&) = delete;
    ~CertStore();
};

namespace notar2::certsvc {

// Opens and reads a store; null (with the last error set) for an unknown name or a folder
// that cannot be made or read.  Files that hold no certificate or CRL are skipped.
std::unique_ptr<CertStore> openStore(const std::string& name);

// Adds `cert` (whose reference the store takes) to an in-memory store, as
// CertAddEncodedCertificateToStore does with `disposition` and `added`.
int addToMemoryStore(CertStore& store, CertObject* cert, uint32_t disposition,
                     PCCERT_CONTEXT* added);

// The position after `previous` in `items` (0 when previous is null, size when unknown).
template <typename Object>
std::size_t positionAfter(const std::vector<Object*>& items, const Object* previous) {
    if (previous == nullptr) {
        return 0;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == previous) {
            return i + 1;
        }
    }
    return items.size();
}

}  // namespace notar2::certsvc
