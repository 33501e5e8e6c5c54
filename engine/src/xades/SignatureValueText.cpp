/*
 * Finds the signature value and turns an element into the exact bytes a time-stamp is made over.
 */
#include "xades/SignatureValueText.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xsec/canon/XSECC14n20010315.hpp>

#include "xades/XadesNames.h"
#include "xml/SignatureElements.h"

namespace notar2 {

const xercesc::DOMElement* signatureValueElement(const xercesc::DOMElement& signature) {
    return childSignatureElement(signature, "SignatureValue");
}

std::optional<Bytes> canonicalElement(const xercesc::DOMElement& element,
                                      const std::string& c14nUri) {
    auto* node = const_cast<xercesc::DOMElement*>(&element);
    // Starting at the node limits the output to its subtree, while the element stays in its
    // document, so inclusive C14N can still take in namespaces declared on ancestors.
    XSECC14n20010315 canonicaliser(node->getOwnerDocument(), node);
    if (c14nUri == kInclusiveC14n) {
        canonicaliser.setCommentsProcessing(false);
    } else if (c14nUri == kInclusiveC14nWithComments) {
        canonicaliser.setCommentsProcessing(true);
    } else if (c14nUri == kExclusiveC14n) {
        canonicaliser.setCommentsProcessing(false);
        canonicaliser.setExclusive();
    } else {
        // Exclusive C14N with comments also ends here.
        return std::nullopt;
    }
    Bytes text;
    unsigned char piece[4096];
    // Output comes in pieces until a count of zero; 5000 bytes need at least two pieces.
    for (XMLSize_t count; (count = canonicaliser.outputBuffer(piece, sizeof piece)) > 0;) {
        text.insert(text.end(), piece, piece + count);
    }
    return text;
}

}  // namespace notar2
