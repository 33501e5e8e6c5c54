// The facts of one signature of a parsed document: its structure, its signer and chain at
// the validation time, each reference alone, its signature value, and what its XAdES
// properties state.  No verdict is drawn here.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <set>
#include <string>

#include "validation/SignatureFacts.h"

namespace notar2 {

struct ReadingContext {
    const xercesc::DOMDocument* document = nullptr;
    std::string folder;        // below which references may name local files
    std::string hmacPassword;  // for keyed-hash signatures; empty: none given
    validation::UtcSeconds when = 0;
    bool revocation = false;      // look the signer's certificate up in the stored CRLs
    std::set<std::string> twice;  // Id values that stand on more than one element
};

// "sha256" for any digest or signature method URI that names it ("...#rsa-sha256",
// "...#sha256-rsa-MGF1", "...xmlenc#sha256"), or the URI itself when it names none known.
std::string digestNameOfUri(const std::string& uri);

validation::SignatureFacts readSignature(const xercesc::DOMElement& signatureElement,
                                         const ReadingContext& context,
                                         const std::string& fallbackId);

}  // namespace notar2
