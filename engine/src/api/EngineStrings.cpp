/*
 * Makes and frees the strings handed to C callers. A result string is normally the start of its
 * own malloc block; one that begins further in is entered in a registry shared by all threads
 * under a mutex, and freeResultString looks there for the block to free.
 */
#include "api/EngineStrings.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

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

namespace {

// The blocks of the result strings that do not begin their block, by their text.  Few at a
// time: one per large result not yet freed.
struct OffsetBlocks {
    std::mutex mutex;
    std::map<char*, char*> blocks;
};

OffsetBlocks& offsetBlocks() {
    static OffsetBlocks instance;
    return instance;
}

}  // namespace

char* resultStringInBlock(char* block, std::size_t offset) {
    if (offset == 0) {
        return block;
    }
    char* const text = block + offset;
    try {
        OffsetBlocks& registry = offsetBlocks();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        registry.blocks.emplace(text, block);
    } catch (...) {
        // On failure the block is already gone, so the caller must not free it again.
        std::free(block);
        throw std::bad_alloc();
    }
    return text;
}

void freeResultString(char* text) {
    if (text == nullptr) {
        return;
    }
    char* block = text;
    {
        OffsetBlocks& registry = offsetBlocks();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.blocks.find(text);
        if (found != registry.blocks.end()) {
            block = found->second;
            // The entry goes before the block is freed. Left behind, it would match a later string
            // that malloc placed at the same address, and the wrong pointer would be freed.
            registry.blocks.erase(found);
        }
    }
    std::free(block);
}

void copyToCallerBuffer(std::string_view text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    // With size 4, "abc" is copied whole, while "abcd" is cut to 3 bytes to leave room for the
    // NUL.
    const std::size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace notar2
