#include "runtime/CertServices.h"

#include <dlfcn.h>
#include <notar2/DynamicLibrary.h>
#include <notar2/certsvc.h>

namespace notar2 {
namespace {

// A plain pointer, not a static object: the library must be released by
// unloadCertServices() at engine termination, never by a static destructor afterwards.
DynamicLibrary* gLibrary = nullptr;

// The folder of the file this code was loaded from, with its trailing '/'.
std::string ownDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownDirectory), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void loadCertServices() { loadCertServicesFrom(ownDirectory()); }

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
