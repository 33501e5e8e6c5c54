#include "xml/IdAttributes.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>

#include <string_view>
#include <utility>

#include "xml/XmlText.h"

namespace notar2 {
namespace {

// Compared in UTF-16, as the DOM holds it: converting every attribute's name costs more than
// the rest of the walk.
bool isIdName(const XMLCh* name) {
    const std::u16string_view text(name);
    return text == u"Id" || text == u"ID" || text == u"id";
}

struct IdRegistry {
    std::set<std::string> seen;
    std::set<std::string> duplicates;

    void registerIds(xercesc::DOMElement* element) {
        xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
            auto* attribute = static_cast<xercesc::DOMAttr*>(attributes->item(i));
            if (attribute->getNamespaceURI() != nullptr || !isIdName(attribute->getName())) {
                continue;
            }
            element->setIdAttributeNode(attribute, true);
            const std::string value = toUtf8(attribute->getValue());
            if (!seen.insert(value).second) {
                duplicates.insert(value);
            }
        }
    }

    // Every element of the subtree in document order, the elements inside entity references
    // included.  A plain walk: the DOM's tree walker costs more than the registration itself.
    // The parser bounds the nesting, and with it the depth of the recursion.
    void walk(xercesc::DOMNode* node) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
            registerIds(static_cast<xercesc::DOMElement*>(node));
        } else if (node->getNodeType() != xercesc::DOMNode::ENTITY_REFERENCE_NODE) {
            return;
        }
        for (xercesc::DOMNode* child = node->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            walk(child);
        }
    }
};

}  // namespace

std::set<std::string> registerIdAttributes(xercesc::DOMDocument* document) {
    IdRegistry registry;
    if (xercesc::DOMElement* root = document->getDocumentElement()) {
        registry.walk(root);
    }
    return std::move(registry.duplicates);
}

}  // namespace notar2
