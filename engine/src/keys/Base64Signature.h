// The text of a signature value as the security library wants it back from a key object.
#pragma once

#include <vector>

namespace notar2 {

// Writes the Base64 of `signature` into `out` (NUL-terminated) and returns its length; throws
// XSECCryptoException when `out` cannot hold it.
unsigned int writeBase64Signature(const std::vector<unsigned char>& signature, char* out,
                                  unsigned int outLength);

}  // namespace notar2
