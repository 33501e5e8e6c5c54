// Reproducible bytes that look random, for contents whose every value matters (Base64 and
// digests) without a file of them in the tree.
#pragma once

#include <cstddef>
#include <string>

namespace notar2 {

inline std::string patternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace notar2
