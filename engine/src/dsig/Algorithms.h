// The algorithm identifiers the engine writes into the signatures it makes.
#pragma once

#include "api/SigningOptions.h"

namespace notar2 {

enum class KeyKind { Hmac, Rsa, EllipticCurve };

// The DigestMethod of every reference.
const char* digestMethodUri(DigestAlgorithm digest);

// The SignatureMethod for a key of `kind` with `digest`; `scheme` tells how an RSA key signs
// and is not read for other keys.
const char* signatureMethodUri(KeyKind kind, DigestAlgorithm digest,
                               SignatureScheme scheme = SignatureScheme::Pkcs1);

}  // namespace notar2
