/*
 * Decides which attributes are Ids, registers them with the DOM and keeps a record of which
 * element holds which value. registerIds walks a subtree and passes each value to IdClaims, where
 * note() keeps the first owner and marks the value ambiguous when a different element brings it.
 * Values found in the document and values given by claim() go through the same record, so a clash
 * is found whichever comes first.
 */
#include "xml/IdAttributes.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>

#include <string_view>

#include "xml/XmlText.h"

namespace notar2 {
namespace {

constexpr std::u16string_view kXmlNamespace = u"http://www.w3.org/XML/1998/namespace";

}  // namespace

// Compared in UTF-16, as the DOM holds it: converting every attribute's name costs more than
// the rest of the walk.
bool isIdAttribute(const xercesc::DOMNode& attribute) {
    const XMLCh* space = attribute.getNamespaceURI();
    // Without a namespace the node name is the whole name. An Id in some other namespace, such as
    // p:Id, fails both tests.
    if (space == nullptr) {
        const std::u16string_view name(attribute.getNodeName());
        return name == u"Id" || name == u"ID" || name == u"id";
    }
    const XMLCh* local = attribute.getLocalName();
    return local != nullptr && std::u16string_view(local) == u"id" &&
           std::u16string_view(space) == kXmlNamespace;
}

namespace {

// Registers every Id attribute of the subtree in document order, the elements inside entity
// references included, and hands each to `found(element, value)`.  A plain walk: the DOM's
// tree walker costs more than the registration itself.  The parser bounds the nesting, and
// with it the depth of the recursion.
template <typename Found>
void registerIds(xercesc::DOMNode* node, Found& found) {
    if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
        auto* element = static_cast<xercesc::DOMElement*>(node);
        xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
            auto* attribute = static_cast<xercesc::DOMAttr*>(attributes->item(i));
            if (isIdAttribute(*attribute)) {
                // Marks this attribute node as an Id, which lets getElementById find the element
                // without a DTD declaring it.
                element->setIdAttributeNode(attribute, true);
                found(element, toUtf8(attribute->getValue()));
            }
        }
    } else if (node->getNodeType() != xercesc::DOMNode::ENTITY_REFERENCE_NODE) {
        // Other kinds of node below an element, such as text and comments, hold no elements.
        return;
    }
    for (xercesc::DOMNode* child = node->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        registerIds(child, found);
    }
}

}  // namespace

std::optional<std::u16string> sameDocumentTarget(const XMLCh* uri) {
    const std::u16string text(reinterpret_cast<const char16_t*>(uri));
    if (text.empty()) {
        return std::u16string();
    }
    if (text[0] != u'#') {
        return std::nullopt;
    }
    const std::u16string fragment = text.substr(1);
    if (fragment.rfind(u"xpointer(", 0) != 0) {
        return fragment;
    }
    // For "#xpointer(id('a'))" the fragment has 17 characters; the opening takes 13 and the
    // closing 3, which leaves "a". The size must exceed both together, so an empty id('') falls
    // through to the whole document.
    for (const char16_t* quote : {u"xpointer(id('", u"xpointer(id(\""}) {
        const std::u16string open = quote;
        const std::u16string close = std::u16string(1, open.back()) + u"))";
        if (fragment.rfind(open, 0) == 0 && fragment.size() > open.size() + close.size() &&
            fragment.compare(fragment.size() - close.size(), close.size(), close) == 0) {
            return fragment.substr(open.size(), fragment.size() - open.size() - close.size());
        }
    }
    return std::u16string();
}

std::set<std::string> registerIdAttributes(xercesc::DOMDocument* document) {
    IdClaims ids;
    if (xercesc::DOMElement* root = document->getDocumentElement()) {
        ids.addExisting(root);
    }
    return ids.ambiguous();
}

void IdClaims::addExisting(xercesc::DOMElement* root) {
    auto found = [this](const xercesc::DOMElement* element, const std::string& value) {
        note(element, value);
    };
    registerIds(root, found);
}

void IdClaims::claim(const xercesc::DOMElement* element, const std::string& id) {
    note(element, id);
    claimed_.insert(id);
}

// Looks at claimed values only: a duplicate among the document's own elements shows up here only
// if that value was claimed too. Of several, the first in string order is returned.
std::optional<std::string> IdClaims::conflict() const {
    for (const std::string& id : claimed_) {
        if (ambiguous_.count(id) != 0) {
            return id;
        }
    }
    return std::nullopt;
}

void IdClaims::note(const xercesc::DOMElement* element, const std::string& id) {
    // emplace leaves an existing entry alone and returns it, so the comparison is with the first
    // owner. One element carrying the same value in both Id and xml:id is therefore no clash.
    if (owners_.emplace(id, element).first->second != element) {
        ambiguous_.insert(id);
    }
}

std::string idTakenMessage(const std::string& id) {
    return "The Id \"" + id + "\" stands on another element of the document already: " +
           "its reference could be made to point at either.  Give other Ids.";
}

}  // namespace notar2
