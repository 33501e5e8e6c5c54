// The facts the qualifying properties of a XAdES signature state: its level, its signing
// time, certificate and data formats, and the certificates it carries.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <optional>
#include <string>
#include <vector>

#include "validation/SignatureFacts.h"

namespace notar2 {

class XadesProperties {
  public:
    // The xades:QualifyingProperties of a ds:Object of the signature whose Target names the
    // signature's Id; nothing for a signature that is not XAdES.
    static std::optional<XadesProperties> find(const xercesc::DOMElement& signatureElement);

    // Recognised by the properties present, whether or not their data is used yet.
    validation::SignatureLevel level() const;

    const xercesc::DOMElement& qualifying() const { return *qualifying_; }
    const xercesc::DOMElement* signedProperties() const;
    const xercesc::DOMElement* signingCertificate() const;  // V2, else V1, or null
    std::optional<validation::UtcSeconds> signingTime() const;
    std::string signingTimeText() const;
    std::vector<std::string> mimeTypes() const;  // of the DataObjectFormats
    // DER of each certificate of xades:CertificateValues.
    std::vector<std::string> certificateValues() const;
    // The certificate of CertificateValues that SigningCertificate(V2) names, DER; empty when
    // none is named there.
    std::string namedCertificateValue() const;
    std::vector<const xercesc::DOMElement*> signatureTimestamps() const;
    std::vector<const xercesc::DOMElement*> counterSignatures() const;  // their ds:Signature

  private:
    explicit XadesProperties(const xercesc::DOMElement& qualifying) : qualifying_(&qualifying) {}
    const xercesc::DOMElement* unsignedSignatureProperties() const;

    const xercesc::DOMElement* qualifying_;
};

}  // namespace notar2
