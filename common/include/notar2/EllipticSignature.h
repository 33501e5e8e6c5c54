// sign() refuses a certificate whose key is not RSA (-5, after the certificate's time and
// chain were checked); signWithOptions() signs with an elliptic-curve key, even for SHA-1.  A
// caller that sends a plain request (SHA-1, no profile) through signWithOptions() for its
// progress callback tells such a signature by this, and answers as sign() would have.
#pragma once

#include <string_view>

namespace notar2 {

// sign()'s code for a key it cannot use.
inline constexpr int kKeyRefusedBySign = -5;

// True when the signature the engine made in `document` is ECDSA.  For a detached or
// enveloping request it is the document's first SignatureMethod.  An enveloped one
// (`sigType` 1) stands inside its element, perhaps before other signatures the document
// already held: it is ECDSA when `document` names an ECDSA method more often than the signed
// file `sourceFile` did.
bool signedWithEllipticCurveKey(std::string_view document, int sigType, const char* sourceFile);

}  // namespace notar2
