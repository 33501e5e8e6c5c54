// The engine, loaded by its file name for one operation and unloaded when the object goes
// away.  The wizard never links the engine: a missing or broken engine is a message, not a
// program that does not start.
#pragma once

#include <memory>
#include <string>

#include "Notar2.h"

namespace notar2::wizard {

// The name the engine is loaded by: searched as dlopen searches a bare name, so the
// program's RUNPATH finds the engine beside it in the build tree and in an installed tree.
inline constexpr const char* kEngineFileName = NOTAR2_LIBRARY_NAME;

class EngineLibrary {
  public:
    // Loads `fileName`.  On failure the object is empty and errorNumber() is the system's
    // error number of the failed load.
    explicit EngineLibrary(const std::string& fileName);

    explicit operator bool() const { return handle_ != nullptr; }
    int errorNumber() const { return errorNumber_; }

    // The function exported as `name`, or null when there is none.
    template <typename Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(address(name));
    }

    // Unloads the engine now rather than when the object goes away.
    void unload() { handle_.reset(); }

  private:
    void* address(const char* name) const;

    struct Unload {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Unload> handle_;
    int errorNumber_ = 0;
};

}  // namespace notar2::wizard
