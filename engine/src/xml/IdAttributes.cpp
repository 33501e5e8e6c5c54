#include "xml/IdAttributes.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNodeFilter.hpp>
#include <xercesc/dom/DOMTreeWalker.hpp>

#include <memory>

#include "xml/XmlText.h"

namespace notar2 {
namespace {

struct WalkerReleaser {
    void operator()(xercesc::DOMTreeWalker* walker) const { walker->release(); }
};

bool isIdName(const std::string& name) { return name == "Id" || name == "ID" || name == "id"; }

}  // namespace

std::set<std::string> registerIdAttributes(xercesc::DOMDocument* document) {
    std::set<std::string> seen;
    std::set<std::string> duplicates;
    const std::unique_ptr<xercesc::DOMTreeWalker, WalkerReleaser> walker(document->createTreeWalker(
        document->getDocumentElement(), xercesc::DOMNodeFilter::SHOW_ELEMENT, nullptr, true));
    for (xercesc::DOMNode* node = walker->getCurrentNode(); node != nullptr;
         node = walker->nextNode()) {
        auto* element = static_cast<xercesc::DOMElement*>(node);
        xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
            auto* attribute = static_cast<xercesc::DOMAttr*>(attributes->item(i));
            if (attribute->getNamespaceURI() != nullptr ||
                !isIdName(toUtf8(attribute->getName()))) {
                continue;
            }
            element->setIdAttributeNode(attribute, true);
            const std::string value = toUtf8(attribute->getValue());
            if (!seen.insert(value).second) {
                duplicates.insert(value);
            }
        }
    }
    return duplicates;
}

}  // namespace notar2
