// Allocation of counted strings.  The block is [byte length][characters][NUL], allocated with
// malloc so that any module's SysFreeString can release it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "notar2/com/Bstr.h"

namespace {

constexpr std::size_t kPrefixSize = sizeof(uint32_t);
// After the bytes: a 16-bit NUL that stays whole even when the byte count is odd.
constexpr std::size_t kTerminatorSize = 3;
constexpr uint32_t kMaxByteLength = UINT32_MAX - kPrefixSize - kTerminatorSize;

char* blockOf(BSTR string) { return reinterpret_cast<char*>(string) - kPrefixSize; }

// A string of `byteLength` uninitialised bytes, with its length and terminator in place.
BSTR allocate(uint32_t byteLength) {
    if (byteLength > kMaxByteLength) {
        return nullptr;
    }
    auto* block = static_cast<char*>(std::malloc(kPrefixSize + byteLength + kTerminatorSize));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &byteLength, kPrefixSize);
    std::memset(block + kPrefixSize + byteLength, 0, kTerminatorSize);
    return reinterpret_cast<BSTR>(block + kPrefixSize);
}

std::size_t lengthOf(const OLECHAR* text) {
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = lengthOf(text);
    if (length > kMaxByteLength / sizeof(OLECHAR)) {
        return nullptr;
    }
    return SysAllocStringLen(text, static_cast<unsigned int>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, unsigned int length) {
    if (length > kMaxByteLength / sizeof(OLECHAR)) {
        return nullptr;
    }
    return reinterpret_cast<BSTR>(SysAllocStringByteLen(
        reinterpret_cast<const char*>(text), static_cast<unsigned int>(length * sizeof(OLECHAR))));
}

BSTR SysAllocStringByteLen(const char* bytes, unsigned int length) {
    BSTR string = allocate(length);
    if (string == nullptr) {
        return nullptr;
    }
    if (bytes != nullptr) {
        std::memcpy(string, bytes, length);
    } else {
        std::memset(string, 0, length);
    }
    return string;
}

int SysReAllocString(BSTR* string, const OLECHAR* text) {
    if (text == nullptr) {
        return SysReAllocStringLen(string, nullptr, 0);
    }
    const std::size_t length = lengthOf(text);
    if (length > kMaxByteLength / sizeof(OLECHAR)) {
        return 0;
    }
    return SysReAllocStringLen(string, text, static_cast<unsigned int>(length));
}

int SysReAllocStringLen(BSTR* string, const OLECHAR* text, unsigned int length) {
    if (string == nullptr) {
        return 0;
    }
    // Copy before freeing: `text` may point into the old string.
    BSTR copy = SysAllocStringLen(text, length);
    if (copy == nullptr) {
        return 0;
    }
    SysFreeString(*string);
    *string = copy;
    return 1;
}

void SysFreeString(BSTR string) {
    if (string != nullptr) {
        std::free(blockOf(string));
    }
}

unsigned int SysStringByteLen(BSTR string) {
    if (string == nullptr) {
        return 0;
    }
    uint32_t byteLength = 0;
    std::memcpy(&byteLength, blockOf(string), kPrefixSize);
    return byteLength;
}

unsigned int SysStringLen(BSTR string) {
    return SysStringByteLen(string) / static_cast<unsigned int>(sizeof(OLECHAR));
}

}  // extern "C"
