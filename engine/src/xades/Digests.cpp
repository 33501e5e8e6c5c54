/*
 * Maps digest choices to OpenSSL algorithms, hashes bytes with them, and converts between bytes
 * and Base64 text. An algorithm found here goes to digestOf, and toBase64 turns the result into
 * property text. Failure shows in the return value: a null algorithm, an empty digest or false.
 */
#include "xades/Digests.h"

#include <openssl/evp.h>

#include <cstring>

#include "dsig/Algorithms.h"

namespace notar2 {

// SHA-512 shares the final return, which a value outside the enumeration would also reach.
const EVP_MD* messageDigest(DigestAlgorithm digest) {
    switch (digest) {
        case DigestAlgorithm::Sha1:
            return EVP_sha1();
        case DigestAlgorithm::Sha256:
            return EVP_sha256();
        case DigestAlgorithm::Sha384:
            return EVP_sha384();
        case DigestAlgorithm::Sha512:
            break;
    }
    return EVP_sha512();
}

const EVP_MD* messageDigestOfUri(std::string_view uri) {
    for (DigestAlgorithm digest : {DigestAlgorithm::Sha1, DigestAlgorithm::Sha256,
                                   DigestAlgorithm::Sha384, DigestAlgorithm::Sha512}) {
        if (uri == digestMethodUri(digest)) {
            return messageDigest(digest);
        }
    }
    // Other signers name SHA-384 by its xmlenc identifier.
    if (uri == "http://www.w3.org/2001/04/xmlenc#sha384") {
        return EVP_sha384();
    }
    return nullptr;
}

Bytes digestOf(const EVP_MD* md, const unsigned char* data, std::size_t length) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(data, length, digest.data(), &size, md, nullptr) != 1) {
        return {};
    }
    digest.resize(size);
    return digest;
}

std::string toBase64(const Bytes& bytes) {
    // Four characters for every started group of three bytes, plus the NUL that EVP_EncodeBlock
    // writes: 32 bytes need 44 + 1, and the resize drops the NUL.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool fromBase64(std::string_view text, Bytes& out) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            compact += c;
        }
    }
    // Failing here leaves `out` untouched; failing in the decoder does not. Empty text passes and
    // yields no bytes.
    if (compact.size() % 4 != 0) {
        return false;
    }
    out.assign(compact.size() / 4 * 3 + 1, 0);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                        static_cast<int>(compact.size()));
    if (length < 0) {
        return false;
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(length);
    // A 32-byte value comes as 44 characters, decodes to 33 bytes and loses one for its single
    // '='.
    for (std::size_t i = compact.size(); i > 0 && compact[i - 1] == '=' && size > 0; --i) {
        --size;
    }
    out.resize(size);
    return true;
}

}  // namespace notar2
