// What a XAdES signing needs to know of its request, and the requests refused before any
// dialog is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Notar2.h"
#include "api/SigningOptions.h"

namespace notar2 {

struct XadesRequest {
    SignatureProfile profile = SignatureProfile::XadesB;  // XadesB or XadesT
    DigestAlgorithm digest = DigestAlgorithm::Sha1;
    std::string timestampUrl;
    std::string signatureId;  // the Id of the ds:Signature, which the properties target
};

// 1, or the refusal of a XAdES request: -53 with an HMAC password (the properties name a
// certificate), -54 for "xades-t" without an http:// or https:// time-stamping authority,
// -44 for a signature Id (cSigId) that cannot be an XML Id.  Records nothing.
int32_t checkXadesRequest(const NOTAR_PROP& prop, const SigningOptions& options);

// The settings of a XAdES signing: cSigId as the signature's Id when given, else a new
// unique one.  Nothing for a plain signature.
std::optional<XadesRequest> xadesRequestFor(const NOTAR_PROP& prop, const SigningOptions& options);

}  // namespace notar2
