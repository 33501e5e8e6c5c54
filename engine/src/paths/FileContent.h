// Files under a signature: their file-URI references and their Object elements.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <cstdint>
#include <string>

namespace notar2 {

// "file://" + the name after its first ":" with every "\" made "/": an absolute path
// "/home/u/a.txt" gives "file:///home/u/a.txt"; a relative name is used whole.
std::string fileUri(const std::string& fileName);

// Appends to `signature` an empty element Object (no prefix, no namespace) and returns it.
xercesc::DOMElement* appendObject(xercesc::DOMElement* signature);

// Gives `element` the attribute Id, replacing one it had, and registers it as its Id so that
// "#" + id references find it.
void setIdAttribute(xercesc::DOMElement* element, const std::string& id);

// The size of a regular file, for the total of a request's progress; 0 when it is not known.
std::uint64_t progressBytesOf(const std::string& fileName);

}  // namespace notar2
