// Which certificate is the signer's: the one a signature's KeyInfo (or its XAdES
// SigningCertificate) names, among the certificates it carries or in the user's stores, else
// the carried one whose key verifies SignedInfo.  Signatures from other tools carry whole
// chains in any order, or name the signer without carrying it.
#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECCryptoKey.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "certs/CertFunctions.h"

namespace notar2 {

struct SignerChoice {
    std::string certificate;             // Base64 DER of the signer's certificate; empty: none
    CertStorePtr carried;                // KeyInfo's other certificates, in memory; or null
    std::unique_ptr<XSECCryptoKey> key;  // a key value reached by RetrievalMethod, when no
                                         // certificate was found
    int32_t failure = 0;                 // a code to answer with instead, `message` its text
    std::string message;
};

// A message when a RetrievalMethod of `keyInfo` leads to a RetrievalMethod (itself
// included), which could send the reading round in circles; empty otherwise.  Asked before
// the signature is loaded.
std::string refusedRetrievalMethod(const xercesc::DOMElement& keyInfo);

// The signer of the loaded `signature`.  `signingCertificate` is the XAdES
// SigningCertificate(V2) element, or null.  Several carried certificates that fit are told
// apart by trying each one's key on SignedInfo, once each.  When something names a
// certificate that is nowhere and no carried one verifies, `failure` is -10 and `message`
// says what was looked for.
SignerChoice chooseSigner(DSIGSignature& signature, const xercesc::DOMElement& keyInfo,
                          const xercesc::DOMElement* signingCertificate);

}  // namespace notar2
