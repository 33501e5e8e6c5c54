// The process-wide table of in-process servers loaded so far, by the path the registry gave.
#pragma once

#include <string>

#include "notar2/com/ClassLoader.h"

namespace notar2::com::registry {

// Asks the server at `path` (loaded now unless it is already) for a class object.
// CLASS_E_CLASSNOTAVAILABLE when the library cannot be loaded or lacks DllGetClassObject.
HRESULT serverClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object);

// Unloads the servers that say they may go.
void unloadUnusedServers();

}  // namespace notar2::com::registry
