// The engine, loaded for one call and unloaded after it: first by its file name through the
// normal library search, then from the fallback path beside the server.
#pragma once

#include <optional>

#include "Notar2.h"
#include "notar2/DynamicLibrary.h"

namespace notar2::automation {

class EngineLibrary {
  public:
    // Nothing when neither the name nor the fallback path loads.
    static std::optional<EngineLibrary> load();

    // The export `name`, or null.
    template <typename Fn>
    Fn function(const char* name) const {
        return library_.symbol<Fn>(name);
    }

    // Releases a string of the engine's answer with the engine's own FreeString; without
    // that export the string is left alone.
    void freeString(char* text) const;

  private:
    explicit EngineLibrary(DynamicLibrary library) : library_(std::move(library)) {}

    DynamicLibrary library_;
};

}  // namespace notar2::automation
