// Writes the XAdES properties of a signature being made: before signing, the ds:Object with
// xades:QualifyingProperties and its signed properties (signing time, signing certificate,
// a data object format for each data reference) and the Reference that signs them; after
// signing, the signature time-stamp.
#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xsec/dsig/DSIGSignature.hpp>

#include <cstdint>
#include <string>

#include "xades/Digests.h"
#include "xades/XadesRequest.h"

namespace notar2 {

class QualifyingPropertiesWriter {
  public:
    explicit QualifyingPropertiesWriter(const XadesRequest& request) : request_(request) {}

    // Gives the signature its Id and each data reference an Id, and adds the properties and
    // their Reference (canonicalised by inclusive C14N 1.0, the request's digest).  Call once
    // every data reference is there.  `certificateBase64` is the signer's certificate.
    void addSignedProperties(DSIGSignature& signature, xercesc::DOMElement* signatureElement,
                             const std::string& certificateBase64);

    // After signing: asks the authority for a time-stamp over the canonical SignatureValue
    // and adds it as xades:SignatureTimeStamp.  Returns 1, or the failure (-55 to -57),
    // recorded.
    int32_t addSignatureTimestamp();

  private:
    const XadesRequest& request_;
    xercesc::DOMElement* signatureElement_ = nullptr;
    xercesc::DOMElement* qualifying_ = nullptr;
};

}  // namespace notar2
