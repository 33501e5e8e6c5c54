#include "paths/FileContent.h"

#include <xercesc/dom/DOMDocument.hpp>

#include "xml/XmlText.h"

namespace notar2 {

std::string fileUri(const std::string& fileName) {
    const auto colon = fileName.find(':');
    std::string path = colon == std::string::npos ? fileName : fileName.substr(colon + 1);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return "file://" + path;
}

void setIdAttribute(xercesc::DOMElement* element, const std::string& id) {
    const XmlText name("Id");
    element->setAttributeNS(nullptr, name, XmlText(id));
    element->setIdAttributeNS(nullptr, name, true);
}

xercesc::DOMElement* appendObject(xercesc::DOMElement* signature) {
    xercesc::DOMElement* object =
        signature->getOwnerDocument()->createElementNS(nullptr, XmlText("Object"));
    signature->appendChild(object);
    return object;
}

}  // namespace notar2
