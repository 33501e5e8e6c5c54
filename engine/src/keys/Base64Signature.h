// The text of a signature value as the security library wants it back from a key object, and
// the value of a SignatureValue's text as the library reads it.
#pragma once

#include <vector>

namespace notar2 {

// Writes the Base64 of `signature` into `out` (NUL-terminated) and returns its length; throws
// XSECCryptoException when `out` cannot hold it.
unsigned int writeBase64Signature(const std::vector<unsigned char>& signature, char* out,
                                  unsigned int outLength);

// The bytes of the Base64 `text` of a SignatureValue, decoded by the library's decoder, which
// passes over white space.
std::vector<unsigned char> readBase64Signature(const char* text);

}  // namespace notar2
