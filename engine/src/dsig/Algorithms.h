// The algorithm identifiers the engine writes into the signatures it makes.
#pragma once

#include "api/SigningOptions.h"

namespace notar2 {

enum class KeyKind { Hmac, Rsa, EllipticCurve };

// The DigestMethod of every reference.
const char* digestMethodUri(DigestAlgorithm digest);

// The SignatureMethod for a key of `kind` with `digest`.
const char* signatureMethodUri(KeyKind kind, DigestAlgorithm digest);

}  // namespace notar2
