/*
 * Loads the engine library, binds its exports by name and turns each raw result into an answer the
 * caller can keep. The constructor binds the five required entry points once, or records in error_
 * why it could not; the options entry points are looked up again at each use. Every request ends
 * in answer(), which takes over the strings of the result. The bound pointers are not checked
 * again before a call, so ready() must have been true first.
 */
#include "EngineSession.h"

#include <cstring>

namespace notar2::cli {

EngineSession::EngineSession() : library_(NOTAR2_LIBRARY_NAME) {
    if (!library_) {
        error_ = library_.error();
        return;
    }
    sign_ = library_.symbol<NOTAR2_SIGN_FN>(NOTAR2_SIGN_SYMBOL);
    verify_ = library_.symbol<NOTAR2_VERIFY_FN>(NOTAR2_VERIFY_SYMBOL);
    freeString_ = library_.symbol<NOTAR2_FREESTRING_FN>(NOTAR2_FREESTRING_SYMBOL);
    getVersion_ = library_.symbol<NOTAR2_GETVERSION_FN>(NOTAR2_GETVERSION_SYMBOL);
    getErrorMsg_ = library_.symbol<NOTAR2_GETERRORMSG_FN>(NOTAR2_GETERRORMSG_SYMBOL);
    // One missing export is enough to leave the session not ready, even though the other pointers
    // are bound.
    ready_ = sign_ && verify_ && freeString_ && getVersion_ && getErrorMsg_;
    if (!ready_) {
        error_ = std::string(NOTAR2_LIBRARY_NAME) + " lacks one of its exports";
    }
}

std::string EngineSession::version() const {
    char buffer[NOTAR2_TEXT_BUFFER_SIZE] = {};
    getVersion_(buffer);
    std::string text(buffer);
    // Strips every trailing CR and LF, so "1.0\r\n" becomes "1.0". The empty() test comes first
    // because back() on an empty string is undefined.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

EngineAnswer EngineSession::sign(const NOTAR_PROP& prop) const { return answer(sign_(prop)); }

EngineAnswer EngineSession::verify(const NOTAR_PROP& prop) const { return answer(verify_(prop)); }

bool EngineSession::offersOptions() const {
    return library_.symbol<NOTAR2_SIGNWITHOPTIONS_FN>(NOTAR2_SIGNWITHOPTIONS_SYMBOL) != nullptr;
}

EngineAnswer EngineSession::signWithOptions(const NOTAR_PROP& prop,
                                            const NOTAR_OPTIONS& options) const {
    const auto signWithOptions =
        library_.symbol<NOTAR2_SIGNWITHOPTIONS_FN>(NOTAR2_SIGNWITHOPTIONS_SYMBOL);
    return answer(signWithOptions(prop, &options));
}

bool EngineSession::offersProgress() const {
    // Both lookups must succeed: an engine with signWithOptions alone offers options but not
    // progress.
    return offersOptions() &&
           library_.symbol<NOTAR2_VERIFYWITHOPTIONS_FN>(NOTAR2_VERIFYWITHOPTIONS_SYMBOL) != nullptr;
}

EngineAnswer EngineSession::verifyWithOptions(const NOTAR_PROP& prop,
                                              const NOTAR_OPTIONS& options) const {
    const auto verifyWithOptions =
        library_.symbol<NOTAR2_VERIFYWITHOPTIONS_FN>(NOTAR2_VERIFYWITHOPTIONS_SYMBOL);
    return answer(verifyWithOptions(prop, &options));
}

bool EngineSession::offersValidation() const {
    // answer() calls freeString_ and getErrorMsg_, so validation is offered only when the required
    // exports are bound too.
    return ready_ && library_.symbol<NOTAR2_VALIDATEWITHOPTIONS_FN>(
                         NOTAR2_VALIDATEWITHOPTIONS_SYMBOL) != nullptr;
}

EngineAnswer EngineSession::validateWithOptions(const NOTAR_PROP& prop,
                                                const NOTAR_OPTIONS& options) const {
    const auto validate =
        library_.symbol<NOTAR2_VALIDATEWITHOPTIONS_FN>(NOTAR2_VALIDATEWITHOPTIONS_SYMBOL);
    return answer(validate(prop, &options));
}

EngineAnswer EngineSession::answer(NOTAR_RESULT result) const {
    EngineAnswer copied;
    copied.hasDocument = result.xml != nullptr;
    // Ownership passes to the answer, with the engine's own function as deleter. A null document
    // is fine, as unique_ptr does not call its deleter for null.
    copied.xml = {result.xml, freeString_};
    copied.xmlLength = result.xml != nullptr ? std::strlen(result.xml) : 0;
    // Copied because the engine's block is released below; a null status becomes an empty string.
    copied.status = result.status != nullptr ? result.status : "";
    copied.code = result.error;
    char message[NOTAR2_TEXT_BUFFER_SIZE] = {};
    getErrorMsg_(message);
    copied.message = message;
    freeString_(result.status);
    return copied;
}

}  // namespace notar2::cli
