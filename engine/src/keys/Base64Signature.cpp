/*
 * Converts signature values between raw bytes and Base64 text, encoding with OpenSSL and decoding
 * with the library's own decoder; neither direction keeps state between calls.
 */
#include "keys/Base64Signature.h"

#include <openssl/evp.h>
#include <xsec/enc/XSECCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <cstring>
#include <memory>

namespace notar2 {

unsigned int writeBase64Signature(const std::vector<unsigned char>& signature, char* out,
                                  unsigned int outLength) {
    // Each started group of three bytes becomes four characters, plus one for the NUL: 64 bytes
    // need 4 * 22 + 1 = 89. EVP_EncodeBlock is not told the size of its output, so this must be
    // checked first.
    const std::size_t needed = 4 * ((signature.size() + 2) / 3) + 1;
    if (out == nullptr || outLength < needed) {
        throw XSECCryptoException(XSECCryptoException::Base64Error, "signature buffer too small");
    }
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), signature.data(),
                                        static_cast<int>(signature.size()));
    // The count leaves out the NUL, so 64 bytes return 88.
    return static_cast<unsigned int>(written);
}

std::vector<unsigned char> readBase64Signature(const char* text) {
    const std::unique_ptr<XSECCryptoBase64> decoder(XSECPlatformUtils::g_cryptoProvider->base64());
    const auto length = static_cast<unsigned int>(std::strlen(text));
    // Decoded bytes are fewer than the characters they come from, so this is room enough.
    std::vector<unsigned char> bytes(length + 16);
    decoder->decodeInit();
    unsigned int decoded = decoder->decode(reinterpret_cast<const unsigned char*>(text), length,
                                           bytes.data(), static_cast<unsigned int>(bytes.size()));
    decoded += decoder->decodeFinish(bytes.data() + decoded,
                                     static_cast<unsigned int>(bytes.size() - decoded));
    bytes.resize(decoded);
    return bytes;
}

}  // namespace notar2
