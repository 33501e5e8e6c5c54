// sign() refuses a certificate whose key is not RSA (-5, after the certificate's time and
// chain were checked); signWithOptions() signs with an elliptic-curve key, even for SHA-1.  A
// caller that sends a plain request (SHA-1, no profile) through signWithOptions() for its
// progress callback tells such a signature by this, and answers as sign() would have.
#pragma once

#include <string_view>

namespace notar2 {

// sign()'s code for a key it cannot use.
inline constexpr int kKeyRefusedBySign = -5;

// True when the signature the engine made in `document` is ECDSA.  It is the document's first
// SignatureMethod for a detached or enveloping request, and its last for an enveloped one
// (`sigType` 1), which appends the signature to the chosen element.
bool signedWithEllipticCurveKey(std::string_view document, int sigType);

}  // namespace notar2
