#include "xades/DataObjectTypes.h"

#include <xercesc/dom/DOMElement.hpp>

#include "mime/MimeTypes.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

constexpr const char* kUnknownType = "application/octet-stream";

std::string knownOrOctets(const std::string& type) {
    return type.empty() || type == "Unknown" ? kUnknownType : type;
}

}  // namespace

std::string dataObjectType(const DSIGReference& reference, xercesc::DOMDocument* document) {
    const XMLCh* given = reference.getURI();
    const std::string uri = given != nullptr ? toUtf8(given) : "";
    if (uri.empty()) {
        return "text/xml";  // the whole document
    }
    if (uri[0] == '#') {
        const xercesc::DOMElement* element = document->getElementById(XmlText(uri.substr(1)));
        // Only the Objects that carry files name a type; an element of the signed document
        // may have an attribute of that name for its own reasons.
        const XmlText mimeType("MimeType");
        if (element != nullptr && element->getNamespaceURI() == nullptr &&
            xercesc::XMLString::equals(element->getLocalName(), XmlText("Object")) &&
            element->hasAttributeNS(nullptr, mimeType)) {
            return knownOrOctets(toUtf8(element->getAttributeNS(nullptr, mimeType)));
        }
        return "text/xml";
    }
    return knownOrOctets(getMimeType(uri));
}

}  // namespace notar2
