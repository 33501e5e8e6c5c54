// The engine loaded for one operation of the tool and unloaded afterwards, as every caller of
// the engine does.
#pragma once

#include <notar2/DynamicLibrary.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "Notar2.h"

namespace notar2::cli {

// A request's answer.  The produced document stays in the engine's own block, released with
// the engine's FreeString when the answer goes (a signed file can be gigabytes); the
// session must outlive it.
struct EngineAnswer {
    bool hasDocument = false;
    std::unique_ptr<char, NOTAR2_FREESTRING_FN> xml{nullptr, nullptr};
    std::size_t xmlLength = 0;
    std::string status;
    int code = 0;
    std::string message;  // getErrorMsg

    std::string_view document() const { return {xml.get(), xmlLength}; }
};

class EngineSession {
  public:
    EngineSession();

    // False when the engine or one of its exports is missing; error() says why.
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }

    // The engine's version line, without its line end.
    std::string version() const;
    EngineAnswer sign(const NOTAR_PROP& prop) const;
    EngineAnswer verify(const NOTAR_PROP& prop) const;

    // signWithOptions is bound by name only here, when options are asked for, so that an
    // engine without it still does everything else.  False when the engine lacks it; call
    // signWithOptions only when it is true.
    bool offersOptions() const;
    EngineAnswer signWithOptions(const NOTAR_PROP& prop, const NOTAR_OPTIONS& options) const;

    // True for an engine that reports progress and can be cancelled (third options version):
    // such an engine has verifyWithOptions.  Call verifyWithOptions only when it is true.
    bool offersProgress() const;
    EngineAnswer verifyWithOptions(const NOTAR_PROP& prop, const NOTAR_OPTIONS& options) const;

    // True for an engine that validates every signature with a report (fifth options
    // version).  Call validateWithOptions only when it is true.
    bool offersValidation() const;
    EngineAnswer validateWithOptions(const NOTAR_PROP& prop, const NOTAR_OPTIONS& options) const;

  private:
    EngineAnswer answer(NOTAR_RESULT result) const;

    DynamicLibrary library_;
    NOTAR2_SIGN_FN sign_ = nullptr;
    NOTAR2_VERIFY_FN verify_ = nullptr;
    NOTAR2_FREESTRING_FN freeString_ = nullptr;
    NOTAR2_GETVERSION_FN getVersion_ = nullptr;
    NOTAR2_GETERRORMSG_FN getErrorMsg_ = nullptr;
    bool ready_ = false;
    std::string error_;
};

}  // namespace notar2::cli
