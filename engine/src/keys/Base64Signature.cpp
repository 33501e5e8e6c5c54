#include "keys/Base64Signature.h"

#include <openssl/evp.h>
#include <xsec/enc/XSECCryptoException.hpp>

namespace notar2 {

unsigned int writeBase64Signature(const std::vector<unsigned char>& signature, char* out,
                                  unsigned int outLength) {
    const std::size_t needed = 4 * ((signature.size() + 2) / 3) + 1;
    if (out == nullptr || outLength < needed) {
        throw XSECCryptoException(XSECCryptoException::Base64Error, "signature buffer too small");
    }
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), signature.data(),
                                        static_cast<int>(signature.size()));
    return static_cast<unsigned int>(written);
}

}  // namespace notar2
