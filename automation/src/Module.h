// The server as a whole: the lock count that says whether it may be unloaded, its own file
// and the engine fallback path beside it, and the type information its objects dispatch
// through.
#pragma once

#include <string>

#include "notar2/com/TypeInfoHolder.h"

namespace notar2::automation {

// One count for each living object, each LockServer(true) not yet undone, and each class
// object referenced from outside the server.
void lockModule() noexcept;
void unlockModule() noexcept;
long moduleLockCount() noexcept;

// The full path of the server's own file, found once when the server is loaded.
const std::string& modulePath();

// The engine file in the server's own folder, tried when the engine is not found by name.
const std::string& engineFallbackPath();

// The registered type information of each interface, loaded on first use.
com::TypeInfoHolder& notarTypeInfo();
com::TypeInfoHolder& propTypeInfo();
com::TypeInfoHolder& resultTypeInfo();

// Lets the type information go; it holds the server's own file open.
void releaseTypeInfo() noexcept;

// Counts an object of the server for as long as it lives.
class ModuleLock {
  public:
    ModuleLock() noexcept { lockModule(); }
    ~ModuleLock() { unlockModule(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace notar2::automation
