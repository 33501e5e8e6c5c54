// A transform that digests everything its input gives with an OpenSSL digest and gives the
// digest: the library's own digest transform knows only the SHA-1 and SHA-2 family.
#pragma once

#include <openssl/evp.h>
#include <xsec/transformers/TXFMChain.hpp>

namespace notar2 {

// Appends the transform of `digest` to `chain`, which must end in bytes.
void appendDigestTransform(TXFMChain& chain, const EVP_MD* digest);

}  // namespace notar2
