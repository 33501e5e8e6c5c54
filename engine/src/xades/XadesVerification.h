// The XAdES checks of a signature being verified, made on top of the core signature's: the
// signature is XAdES when a ds:Object of it holds xades:QualifyingProperties whose Target is
// the signature's own Id.
//
// Order: the signed properties are looked at before the core check (their Reference, -58;
// the signing certificate, -60; the signing time, -61), so that each answers with its own
// code even where a change to them also breaks their Reference's digest.  A core check that
// fails only in that Reference gives -59.  Time-stamps (-62, -63) are checked last, over a
// signature found valid.
#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xsec/dsig/DSIGSignature.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace notar2 {

class XadesVerification {
  public:
    // Nothing for a signature that is not XAdES.
    static std::optional<XadesVerification> find(const xercesc::DOMElement& signatureElement);

    // Before the core check.  `certificateBase64` is the certificate the signature is checked
    // with (empty when it has none).  Returns 1, or the failure (-58, -60, -61), recorded.
    int32_t checkSignedProperties(const DSIGSignature& signature,
                                  const std::string& certificateBase64) const;

    // The code of a core check that failed: -59 when the Reference to the signed properties is
    // the only one whose digest does not match, otherwise -12.  `digestMatches` checks one
    // Reference (empty: the library's DSIGReference::checkHash()).
    int32_t coreFailureCode(
        const DSIGSignature& signature,
        const std::function<bool(const DSIGReference&)>& digestMatches = {}) const;

    // After a valid core check: each SignatureTimeStamp must stamp this signature value with
    // a valid token signature (-62) from an authority trusted for time-stamping (-63).
    // Returns 1, or the failure, recorded.
    int32_t checkTimestamps() const;

    // The SigningCertificateV2 element of the signed properties, else SigningCertificate, or
    // null: what names the signer's certificate.
    const xercesc::DOMElement* signingCertificate() const;

  private:
    XadesVerification(const xercesc::DOMElement& signature, const xercesc::DOMElement& qualifying)
        : signature_(&signature), qualifying_(&qualifying) {}

    const xercesc::DOMElement* signature_;
    const xercesc::DOMElement* qualifying_;
};

}  // namespace notar2
