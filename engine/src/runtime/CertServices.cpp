#include "runtime/CertServices.h"

#include "runtime/ProgramDirectory.h"

#include <notar2/DynamicLibrary.h>
#include <notar2/certsvc.h>

namespace notar2 {
namespace {

// A plain pointer, not a static object: the library must be released by
// unloadCertServices() at engine termination, never by a static destructor afterwards.
DynamicLibrary* gLibrary = nullptr;

}  // namespace

void loadCertServices() { loadCertServicesFrom(getEngineDirectory()); }

// Only the engine's own folder is searched, never the library path: the certificate services
// decide what the engine trusts.
void loadCertServicesFrom(const std::string& directory) {
    unloadCertServices();
    if (directory.empty()) {
        return;
    }
    auto library = new DynamicLibrary(directory + NOTAR2_CERTSVC_LIBRARY_NAME);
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
