// The engine loaded for one operation of the tool and unloaded afterwards.
#pragma once

#include <notar2/DynamicLibrary.h>

#include <string>

#include "Notar2.h"

namespace notar2::cli {

class EngineSession {
  public:
    EngineSession();

    // False when the engine or one of the exports the tool uses is missing; error() says why.
    bool ready() const { return getVersion_ != nullptr; }
    const std::string& error() const { return error_; }

    // The engine's version line, without its line end.
    std::string version() const;

  private:
    DynamicLibrary library_;
    NOTAR2_GETVERSION_FN getVersion_ = nullptr;
    std::string error_;
};

}  // namespace notar2::cli
