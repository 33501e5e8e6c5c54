#include "api/EngineStrings.h"

#include <cstdlib>
#include <cstring>

namespace notar2 {

char* newResultString(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

char* newResultBuffer(std::size_t length) {
    auto* block = static_cast<char*>(std::malloc(length + 1));
    if (block != nullptr) {
        block[length] = '\0';
    }
    return block;
}

void freeResultString(char* text) { std::free(text); }

void copyToCallerBuffer(std::string_view text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const std::size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace notar2
