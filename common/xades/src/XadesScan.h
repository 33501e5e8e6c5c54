// The raw texts of a XAdES signature, as the document holds them, before any decoding.
#pragma once

#include <optional>
#include <string>

namespace notar2::xades {

struct XadesTexts {
    std::string signingTime;
    bool signingCertificate = false;    // a xades:SigningCertificateV2 is present
    std::string certDigestMethod;       // of its first xades:Cert
    std::string certDigestValue;        // Base64
    std::string issuerSerial;           // Base64 DER, empty when the xades:Cert has none
    std::string keyInfoCertificate;     // the first ds:X509Certificate of ds:KeyInfo, Base64
    bool timestamp = false;             // a xades:SignatureTimeStamp is present
    std::string encapsulatedTimestamp;  // its first token, Base64 DER
};

// The texts of the first signature of `path` when it has xades:QualifyingProperties; nothing
// for another document, or one that cannot be read.
std::optional<XadesTexts> scanXades(const std::string& path);

}  // namespace notar2::xades
