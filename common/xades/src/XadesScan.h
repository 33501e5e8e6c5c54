// The raw texts of a XAdES signature, as the document holds them, before any decoding.
#pragma once

#include <notar2/DocumentScan.h>

#include <optional>
#include <string>
#include <vector>

namespace notar2::xades {

struct XadesTexts {
    std::string signingTime;
    bool signingCertificate = false;    // a xades:SigningCertificateV2 is present
    std::string certDigestMethod;       // of its first xades:Cert
    std::string certDigestValue;        // Base64
    std::string issuerSerial;           // Base64 DER, empty when the xades:Cert has none
    bool timestamp = false;             // a xades:SignatureTimeStamp is present
    std::string encapsulatedTimestamp;  // its first token, Base64 DER
    bool validationData = false;        // xades:CertificateValues or RevocationValues
    bool archiveTimestamp = false;      // an ArchiveTimeStamp of either namespace

    // The ds:X509Certificate texts of ds:KeyInfo, Base64, in document order.
    std::vector<std::string> keyInfoCertificates;
};

// The texts of the first signature of `path` when it has xades:QualifyingProperties; nothing
// for another document, or one that cannot be read.
std::optional<XadesTexts> scanXades(const std::string& path);

// The handler that scanXades reads with, for a read beside other handlers.  It walks the
// first signature; its ds:SignedInfo decides whether to go on: without a reference to signed
// properties the signature is not XAdES, and the rest (perhaps a large enveloped file) is not
// read.
class XadesHandler final : public ScanHandler {
  public:
    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh*,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh*) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    bool done() const override { return done_; }
    // The texts once the scan is over: nothing unless the first signature was read whole and
    // holds xades:QualifyingProperties.
    std::optional<XadesTexts> result() const;

  private:
    void capture(std::string& target);

    long depth_ = 0;
    long signatureDepth_ = 0;  // 0 until the first signature starts
    bool inSignedInfo_ = false;
    bool inKeyInfo_ = false;
    bool signedPropertiesReferenced_ = false;
    bool qualifying_ = false;
    bool inSigningCertificate_ = false;
    bool inCertDigest_ = false;
    int certCount_ = 0;
    int timestampCount_ = 0;
    bool done_ = false;
    std::string* target_ = nullptr;  // the text being read, if any
    XadesTexts texts_;
};

}  // namespace notar2::xades
