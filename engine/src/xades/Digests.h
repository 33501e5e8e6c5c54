// Digests and Base64 for the XAdES properties: the algorithms by the engine's choice or by
// their XML-Signature identifiers.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>
#include <vector>

#include "api/SigningOptions.h"

namespace notar2 {

using Bytes = std::vector<unsigned char>;

const EVP_MD* messageDigest(DigestAlgorithm digest);

// The digest named by a DigestMethod identifier (also xmlenc#sha384), or null.
const EVP_MD* messageDigestOfUri(std::string_view uri);

Bytes digestOf(const EVP_MD* md, const unsigned char* data, std::size_t length);
inline Bytes digestOf(const EVP_MD* md, const Bytes& data) {
    return digestOf(md, data.data(), data.size());
}

std::string toBase64(const Bytes& bytes);
// Decodes Base64 text, ignoring white space.  False for anything else that is no Base64.
bool fromBase64(std::string_view text, Bytes& out);

}  // namespace notar2
