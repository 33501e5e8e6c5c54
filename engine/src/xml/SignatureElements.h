// Finding the signature's own elements among an element's children.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

namespace notar2 {

// The first child element of `parent` with this local name in the signature namespace, or
// null.
const xercesc::DOMElement* childSignatureElement(const xercesc::DOMElement& parent,
                                                 const char* localName);

}  // namespace notar2
