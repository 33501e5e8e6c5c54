// Where an element stands in its document, as a reader can follow it: "/invoice/lines[2]".
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <string>

namespace notar2 {

// Each step is the element's qualified name, with its position among the siblings of the
// same name when it has such siblings.
std::string elementPath(const xercesc::DOMElement& element);

}  // namespace notar2
