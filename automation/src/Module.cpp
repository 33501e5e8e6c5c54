/*
 * Holds the state shared by the whole server. The two paths are constants initialized in the order
 * they are declared, so the engine path can be built from the server path; the atomic count lets
 * objects be made and dropped on different threads.
 */
#include "Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>

#include "Notar2.h"
#include "Notar2COM.h"
#include "TypeLibrary.h"

namespace notar2::automation {
namespace {

std::atomic<long> lockCount{0};

std::string findModulePath() {
    Dl_info info{};
    // The address of a function inside this library makes dladdr name this library's file rather
    // than the host program's.
    if (dladdr(reinterpret_cast<void*>(&findModulePath), &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) != nullptr ? std::string(resolved)
                                                         : std::string(info.dli_fname);
}

// Computed while the server is being loaded, so later calls never fail to find it.
const std::string serverFile = findModulePath();
// For "/opt/n/server.so" rfind gives 6, so the first 7 characters, "/opt/n/", are kept. Without a
// slash npos + 1 wraps to 0 and the bare engine name remains.
const std::string fallbackEngine =
    serverFile.substr(0, serverFile.rfind('/') + 1) + NOTAR2_LIBRARY_NAME;

// INotar2 includes INotar's members, so this one description covers both.
com::TypeInfoHolder notarInfo(LIBID_NOTAR2COMLib, kTypeLibraryMajor, kTypeLibraryMinor,
                              IID_INotar2);
com::TypeInfoHolder propInfo(LIBID_NOTAR2COMLib, kTypeLibraryMajor, kTypeLibraryMinor, IID_IProp6);
com::TypeInfoHolder resultInfo(LIBID_NOTAR2COMLib, kTypeLibraryMajor, kTypeLibraryMinor,
                               IID_IResult);

}  // namespace

void lockModule() noexcept { ++lockCount; }
void unlockModule() noexcept { --lockCount; }
long moduleLockCount() noexcept { return lockCount; }

const std::string& modulePath() { return serverFile; }
const std::string& engineFallbackPath() { return fallbackEngine; }

com::TypeInfoHolder& notarTypeInfo() { return notarInfo; }
com::TypeInfoHolder& propTypeInfo() { return propInfo; }
com::TypeInfoHolder& resultTypeInfo() { return resultInfo; }

void releaseTypeInfo() noexcept {
    notarInfo.release();
    propInfo.release();
    resultInfo.release();
}

}  // namespace notar2::automation
