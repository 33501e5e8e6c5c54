// The certificate services library, loaded by file name at start-up.  The certificate checks
// look up its functions by name; a missing library or function is their failure, not the
// engine's.
#pragma once

namespace notar2 {

inline constexpr const char* kCertServicesLibrary = "libnotar2certsvc.so";

void loadCertServices();
void unloadCertServices();

// The dlopen handle of the library, or null when it could not be loaded.
void* certServicesHandle();

// The address of the named function in the library, or null when it (or the library) is
// missing.
void* certServicesFunction(const char* name);

}  // namespace notar2
