// Signing a digest the way the toolkit's signatures need it, whoever holds the key: PKCS #1
// v1.5 over the DigestInfo for RSA, ECDSA as r and s side by side for elliptic curves.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

#include "Encoding.h"
#include "tokens/Pkcs11.h"

namespace notar2::certsvc {

// The hash of a CALG_* value; null for one this library does not sign with.
const EVP_MD* hashOf(uint32_t hashAlgorithm);

// The DER DigestInfo that RSA PKCS #1 v1.5 signs: the hash's prefix, then `digest`.
Bytes digestInfo(uint32_t hashAlgorithm, const unsigned char* digest, std::size_t length);

// How long a signature by `key` is: the modulus for RSA, twice the order for EC; 0 for keys
// of other kinds.
std::size_t signatureSize(EVP_PKEY* key);

// An ECDSA signature in DER turned into r and s, each `width` bytes; empty when it is not one
// or a number does not fit.
Bytes ecdsaRaw(const Bytes& der, std::size_t width);

// How an RSA key pads what it signs.
enum class RsaPadding { Pkcs1, Pss };

// Signs with a private key at hand (`padding` is read for RSA keys only); 0 or the error code.
uint32_t signWithKey(EVP_PKEY* key, uint32_t hashAlgorithm, const unsigned char* digest,
                     std::size_t length, Bytes& signature, RsaPadding padding = RsaPadding::Pkcs1);

// The PKCS#11 digest and MGF1 of a CALG_* value for CKM_RSA_PKCS_PSS; false for none.
bool pssParametersOf(uint32_t hashAlgorithm, CK_RSA_PKCS_PSS_PARAMS& parameters);

}  // namespace notar2::certsvc
