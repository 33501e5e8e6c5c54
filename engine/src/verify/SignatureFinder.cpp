/*
 * Walks the element tree in document order and collects each ds:Signature, together with the
 * signature it counter-signs, if any. The walk goes on into a signature once it is recorded, which
 * is how nested counter-signatures are reached. The pointers returned belong to the document and
 * are valid as long as it is.
 */
#include "verify/SignatureFinder.h"

#include "xades/XadesElements.h"
#include "xades/XadesNames.h"

namespace notar2 {
namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

// The signature a ds:Signature counter-signs: the nearest ds:Signature above it, when it
// stands in a xades:CounterSignature.
const DOMElement* counterSignedBy(const DOMElement& signature) {
    const DOMNode* parent = signature.getParentNode();
    // The root element's parent is the document node, so the node type is tested before the cast.
    if (parent == nullptr || parent->getNodeType() != DOMNode::ELEMENT_NODE ||
        !xades::named(*static_cast<const DOMElement*>(parent), kXadesNamespace,
                      "CounterSignature")) {
        return nullptr;
    }
    for (const DOMNode* up = parent->getParentNode(); up != nullptr; up = up->getParentNode()) {
        if (up->getNodeType() == DOMNode::ELEMENT_NODE &&
            xades::named(*static_cast<const DOMElement*>(up), kSignatureNamespaceUri,
                         "Signature")) {
            return static_cast<const DOMElement*>(up);
        }
    }
    // A CounterSignature that stands in no ds:Signature has nothing to counter-sign, so its
    // signature counts as an independent one.
    return nullptr;
}

}  // namespace

std::vector<FoundSignature> findSignatures(const xercesc::DOMDocument& document) {
    std::vector<FoundSignature> found;
    // Iterative, as documents may nest deeply.
    const DOMElement* element = document.getDocumentElement();
    while (element != nullptr) {
        if (xades::named(*element, kSignatureNamespaceUri, "Signature")) {
            found.push_back({element, counterSignedBy(*element)});
        }
        if (const DOMElement* first = element->getFirstElementChild()) {
            element = first;
            continue;
        }
        // Climbs to the nearest element with a next sibling. For a root holding A and C, with B in
        // A, the walk visits root, A, B, climbs to A, goes to C, then climbs past the root and
        // ends with null.
        while (element != nullptr && element->getNextElementSibling() == nullptr) {
            const DOMNode* parent = element->getParentNode();
            element = parent != nullptr && parent->getNodeType() == DOMNode::ELEMENT_NODE
                          ? static_cast<const DOMElement*>(parent)
                          : nullptr;
        }
        if (element != nullptr) {
            element = element->getNextElementSibling();
        }
    }
    return found;
}

}  // namespace notar2
