/*
 * Looks only at direct child elements, in document order, and matches local name and namespace
 * URI, so the prefix a document uses does not matter.
 */
#include "xml/SignatureElements.h"

#include <xercesc/util/XMLString.hpp>

#include "xml/XmlText.h"

namespace notar2 {

const xercesc::DOMElement* childSignatureElement(const xercesc::DOMElement& parent,
                                                 const char* localName) {
    const XmlText name(localName);
    const XmlText ns("http://www.w3.org/2000/09/xmldsig#");
    for (const xercesc::DOMElement* child = parent.getFirstElementChild(); child != nullptr;
         child = child->getNextElementSibling()) {
        // A child without a namespace has a null URI and cannot match.
        if (xercesc::XMLString::equals(child->getLocalName(), name) &&
            xercesc::XMLString::equals(child->getNamespaceURI(), ns)) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace notar2
