// The options a request may carry beside its NOTAR_PROP, read once at the boundary.
#pragma once

#include <cstdint>
#include <string>

#include "Notar2.h"

namespace notar2 {

enum class DigestAlgorithm { Sha1, Sha256, Sha384, Sha512 };

// What the signature holds beside the core XML signature: nothing, XAdES signed properties
// (B), or those and a time-stamp over the signature value (T).
enum class SignatureProfile { Plain, XadesB, XadesT };

// How an RSA key signs: RSASSA-PKCS1-v1_5 or RSASSA-PSS.
enum class SignatureScheme { Pkcs1, Pss };

struct SigningOptions {
    DigestAlgorithm digest = DigestAlgorithm::Sha1;
    // Keys other than RSA sign only for callers that asked through the options channel:
    // callers of the plain interface expect an RSA signature or -5.
    bool ellipticCurveKeys = false;
    SignatureProfile profile = SignatureProfile::Plain;
    std::string timestampUrl;  // the time-stamping authority of XadesT; may be empty here
    // The caller's progress callback and its context; null: no progress is reported.
    int (*progress)(void* context, uint64_t done, uint64_t total, int phase) = nullptr;
    void* progressContext = nullptr;
    SignatureScheme scheme = SignatureScheme::Pkcs1;
};

// Reads the caller's record into `out` (null gives the defaults, as for `sign`).  Returns 1,
// or kUnsupportedOption for a size the engine cannot read, non-zero bytes beyond the fields
// it knows, or a value it does not know.  Records nothing: the request has not started.
int32_t readSigningOptions(const NOTAR_OPTIONS* options, SigningOptions& out);

// 1, or kUnsupportedOption for RSASSA-PSS with an HMAC password, which has no RSA key to
// sign with: refused before any dialog.  Records nothing.
int32_t checkSignatureScheme(const NOTAR_PROP& prop, const SigningOptions& options);

}  // namespace notar2
