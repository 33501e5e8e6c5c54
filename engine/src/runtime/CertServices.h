// The certificate services library, loaded at start-up from the engine's own folder.  The
// certificate checks look up its functions by name; a missing library or function is their
// failure, not the engine's.
#pragma once

#include <string>

namespace notar2 {

// Loads the library from the folder that holds the engine library itself.
void loadCertServices();
// Loads the library from `directory` (with its trailing '/').
void loadCertServicesFrom(const std::string& directory);
void unloadCertServices();

// The dlopen handle of the library, or null when it could not be loaded.
void* certServicesHandle();

// The address of the named function in the library, or null when it (or the library) is
// missing.
void* certServicesFunction(const char* name);

}  // namespace notar2
