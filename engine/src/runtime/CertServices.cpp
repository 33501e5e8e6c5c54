#include "runtime/CertServices.h"

#include <notar2/DynamicLibrary.h>

namespace notar2 {
namespace {

// A plain pointer, not a static object: the library must be released by
// unloadCertServices() at engine termination, never by a static destructor afterwards.
DynamicLibrary* gLibrary = nullptr;

}  // namespace

void loadCertServices() {
    unloadCertServices();
    auto library = new DynamicLibrary(kCertServicesLibrary);
    if (*library) {
        gLibrary = library;
    } else {
        delete library;
    }
}

void unloadCertServices() {
    delete gLibrary;
    gLibrary = nullptr;
}

void* certServicesHandle() { return gLibrary != nullptr ? gLibrary->handle() : nullptr; }

void* certServicesFunction(const char* name) {
    return gLibrary != nullptr ? gLibrary->symbol<void*>(name) : nullptr;
}

}  // namespace notar2
