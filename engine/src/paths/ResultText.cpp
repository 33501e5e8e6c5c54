/*
 * Owns the result's text block through a unique_ptr whose deleter is the engine's own free
 * function, until release() hands it over.
 */
#include "paths/ResultText.h"

#include <cstring>
#include <new>

#include "api/EngineStrings.h"

namespace notar2 {

void ResultText::Release::operator()(char* text) const { freeResultString(text); }

ResultText::ResultText(std::size_t length) : text_(newResultBuffer(length)), length_(length) {
    if (!text_) {
        throw std::bad_alloc();
    }
}

ResultText::ResultText(char* block, std::size_t length) : text_(block), length_(length) {
    // Writes one byte past the text, so an adopted block needs at least offset + length + 1 bytes.
    text_.get()[length] = '\0';
}

ResultText ResultText::adopt(char* block, std::size_t length) { return {block, length}; }

ResultText ResultText::adoptAt(char* block, std::size_t offset, std::size_t length) {
    return {resultStringInBlock(block, offset), length};
}

ResultText::ResultText(std::string_view text) : ResultText(text.size()) {
    std::memcpy(text_.get(), text.data(), text.size());
}

}  // namespace notar2
