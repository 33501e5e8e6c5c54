// Every signature of a document: those at any place, and the counter-signatures that XAdES
// properties hold, each under the signature it counter-signs.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <vector>

namespace notar2 {

struct FoundSignature {
    const xercesc::DOMElement* element = nullptr;
    const xercesc::DOMElement* counterSigned = nullptr;  // the parent signature, or null
};

// In document order, so that a counter-signature follows the signature it counter-signs.
std::vector<FoundSignature> findSignatures(const xercesc::DOMDocument& document);

}  // namespace notar2
