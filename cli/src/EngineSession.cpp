#include "EngineSession.h"

namespace notar2::cli {

EngineSession::EngineSession() : library_(NOTAR2_LIBRARY_NAME) {
    if (!library_) {
        error_ = library_.error();
        return;
    }
    getVersion_ = library_.symbol<NOTAR2_GETVERSION_FN>(NOTAR2_GETVERSION_SYMBOL);
    if (getVersion_ == nullptr) {
        error_ = std::string(NOTAR2_LIBRARY_NAME) + " has no " + NOTAR2_GETVERSION_SYMBOL;
    }
}

std::string EngineSession::version() const {
    char buffer[NOTAR2_TEXT_BUFFER_SIZE] = {};
    getVersion_(buffer);
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace notar2::cli
