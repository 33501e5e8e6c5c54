// The PKCS#11 interface as the token code uses it: the standard header, and the small
// conversions every part needs.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <string>

namespace notar2::certsvc {

// A fixed-width, blank-padded text of a token or slot record, without the padding.
template <std::size_t N>
std::string paddedText(const unsigned char (&field)[N]) {
    std::size_t length = N;
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0')) {
        --length;
    }
    return std::string(reinterpret_cast<const char*>(field), length);
}

}  // namespace notar2::certsvc
