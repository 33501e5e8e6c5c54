// Files under a signature: their file-URI references and their Base64 Object elements.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <string>

namespace notar2 {

// "file://" + the name after its first ":" with every "\" made "/": an absolute path
// "/home/u/a.txt" gives "file:///home/u/a.txt"; a relative name is used whole.
std::string fileUri(const std::string& fileName);

// The whole file as one continuous Base64 text, read and encoded in fixed pieces.  Throws
// std::runtime_error naming the file when it cannot be read.
std::string encodeFileBase64(const std::string& fileName);

// Appends to `signature` an empty element Object (no prefix, no namespace) and returns it.
xercesc::DOMElement* appendObject(xercesc::DOMElement* signature);

// Makes `object` carry a file: the attributes Id, MimeType (of `fileName`) and Encoding
// "Base64", and the file's Base64 text.
void fillBase64Object(xercesc::DOMElement* object, const std::string& id,
                      const std::string& fileName, const std::string& base64);

// Gives `element` the attribute Id, replacing one it had, and registers it as its Id so that
// "#" + id references find it.
void setIdAttribute(xercesc::DOMElement* element, const std::string& id);

}  // namespace notar2
