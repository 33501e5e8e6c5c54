#include "xml/DirectDocumentWriter.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMProcessingInstruction.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace notar2 {
namespace {

using xercesc::DOMNode;

constexpr std::u16string_view kXmlnsNamespace = u"http://www.w3.org/2000/xmlns/";
constexpr std::u16string_view kXmlNamespace = u"http://www.w3.org/XML/1998/namespace";

std::u16string_view view(const XMLCh* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// How the DOM writer escapes a piece of text.
enum class Escapes {
    None,       // names, comments, processing instructions
    Text,       // & < > and carriage return
    Attribute,  // & < " and tab, line feed, carriage return
};

class Writer {
  public:
    explicit Writer(TextSink& sink) : sink_(sink) {}

    bool document(const xercesc::DOMDocument* document) {
        if (view(document->getXmlVersion()) != u"1.0") {
            return false;  // 1.1 escapes control characters its own way
        }
        raw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"");
        raw(document->getXmlStandalone() ? "yes" : "no");
        raw("\" ?>");
        for (const DOMNode* child = document->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            const auto type = child->getNodeType();
            if (type != DOMNode::ELEMENT_NODE && type != DOMNode::COMMENT_NODE &&
                type != DOMNode::PROCESSING_INSTRUCTION_NODE) {
                return false;
            }
            if (!node(child)) {
                return false;
            }
        }
        return true;
    }

  private:
    bool node(const DOMNode* node) {
        switch (node->getNodeType()) {
            case DOMNode::ELEMENT_NODE:
                return element(static_cast<const xercesc::DOMElement*>(node));
            case DOMNode::TEXT_NODE:
                return put(node->getNodeValue(), Escapes::Text);
            case DOMNode::COMMENT_NODE: {
                const std::u16string_view text = view(node->getNodeValue());
                // The DOM writer refuses or splits such comments.
                if (text.find(u"--") != std::u16string_view::npos ||
                    (!text.empty() && text.back() == u'-')) {
                    return false;
                }
                raw("<!--");
                if (!put(node->getNodeValue(), Escapes::None)) {
                    return false;
                }
                raw("-->");
                return true;
            }
            case DOMNode::PROCESSING_INSTRUCTION_NODE: {
                const auto* instruction =
                    static_cast<const xercesc::DOMProcessingInstruction*>(node);
                const std::u16string_view data = view(instruction->getData());
                if (data.find(u"?>") != std::u16string_view::npos) {
                    return false;
                }
                raw("<?");
                if (!put(instruction->getTarget(), Escapes::None)) {
                    return false;
                }
                if (!data.empty()) {
                    raw(" ");
                    if (!put(instruction->getData(), Escapes::None)) {
                        return false;
                    }
                }
                raw("?>");
                return true;
            }
            default:
                return false;  // CDATA sections, entity references and the rarer kinds
        }
    }

    bool element(const xercesc::DOMElement* element) {
        const std::size_t scope = bindings_.size();
        const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        const XMLSize_t count = attributes != nullptr ? attributes->getLength() : 0;
        const auto attributeAt = [attributes](XMLSize_t i) {
            return static_cast<const xercesc::DOMAttr*>(attributes->item(i));
        };
        bool declaresDefault = false;
        for (XMLSize_t i = 0; i < count; ++i) {
            if (!attributeAt(i)->getSpecified()) {
                return false;  // a default from a document type, which the DOM writer drops
            }
            declaresDefault = declaresDefault || (isDeclaration(attributeAt(i)) &&
                                                  declaredPrefix(attributeAt(i)).empty());
        }
        // The element's declaration of `prefix` as `uri`, if it makes one.
        const auto declarationOf = [&](std::u16string_view prefix,
                                       std::u16string_view uri) -> const xercesc::DOMAttr* {
            for (XMLSize_t i = 0; i < count; ++i) {
                if (isDeclaration(attributeAt(i)) && declaredPrefix(attributeAt(i)) == prefix &&
                    view(attributeAt(i)->getValue()) == uri) {
                    return attributeAt(i);
                }
            }
            return nullptr;
        };

        const std::u16string_view uri = view(element->getNamespaceURI());
        const XMLCh* prefix = element->getPrefix();
        // A default namespace declared on an element outside it is not taken into account by
        // the DOM writer for the elements inside, which then declare it again.
        if (declaresDefault && (prefix != nullptr || declarationOf(u"", uri) == nullptr)) {
            return false;
        }

        raw("<");
        if (!put(element->getNodeName(), Escapes::None)) {
            return false;
        }
        // The DOM writer checks the namespace of the element, then of each attribute in turn,
        // against the declarations written so far.  One that they do not bind gets its
        // declaration written at that point (and not again where the element makes it); where
        // the element makes none, the DOM writer invents one, and the element is left to it.
        std::vector<const xercesc::DOMAttr*> written;
        const auto declareAhead = [&](std::u16string_view prefix, std::u16string_view uri) {
            const xercesc::DOMAttr* declaration = declarationOf(prefix, uri);
            if (declaration == nullptr || !attribute(declaration)) {
                return false;
            }
            written.push_back(declaration);
            bindings_.emplace_back(prefix, uri);
            return true;
        };
        if (!uri.empty()) {
            if (!boundTo(view(prefix), uri) && !declareAhead(view(prefix), uri)) {
                return false;
            }
        } else if (prefix != nullptr || declaresDefault || defaultDeclared(scope)) {
            return false;  // the DOM writer declares the default namespace empty again
        }
        for (XMLSize_t i = 0; i < count; ++i) {
            const xercesc::DOMAttr* current = attributeAt(i);
            if (isDeclaration(current)) {
                if (std::find(written.begin(), written.end(), current) != written.end()) {
                    continue;
                }
                if (boundTo(declaredPrefix(current), view(current->getValue()))) {
                    return false;  // a declaration made already: not worth the risk
                }
                bindings_.emplace_back(declaredPrefix(current), view(current->getValue()));
            } else if (const std::u16string_view space = view(current->getNamespaceURI());
                       !space.empty()) {
                const XMLCh* attributePrefix = current->getPrefix();
                if (attributePrefix == nullptr) {
                    return false;
                }
                if (!(view(attributePrefix) == u"xml" && space == kXmlNamespace) &&
                    !boundTo(view(attributePrefix), space) &&
                    !declareAhead(view(attributePrefix), space)) {
                    return false;
                }
            } else if (current->getPrefix() != nullptr) {
                return false;
            }
            if (!attribute(current)) {
                return false;
            }
        }
        const DOMNode* child = element->getFirstChild();
        if (child == nullptr) {
            raw("/>");
        } else {
            raw(">");
            for (; child != nullptr; child = child->getNextSibling()) {
                if (!node(child)) {
                    return false;
                }
            }
            raw("</");
            put(element->getNodeName(), Escapes::None);
            raw(">");
        }
        bindings_.resize(scope);
        return true;
    }

    bool attribute(const DOMNode* attribute) {
        raw(" ");
        if (!put(attribute->getNodeName(), Escapes::None)) {
            return false;
        }
        raw("=\"");
        if (!put(attribute->getNodeValue(), Escapes::Attribute)) {
            return false;
        }
        raw("\"");
        return true;
    }

    // The prefix a namespace declaration declares: "" for the default namespace.
    static std::u16string_view declaredPrefix(const xercesc::DOMAttr* declaration) {
        return declaration->getPrefix() != nullptr ? view(declaration->getLocalName())
                                                   : std::u16string_view();
    }

    static bool isDeclaration(const xercesc::DOMAttr* attribute) {
        return view(attribute->getNamespaceURI()) == kXmlnsNamespace;
    }

    // True when the innermost declaration of `prefix` written so far binds it to `uri`.
    bool boundTo(std::u16string_view prefix, std::u16string_view uri) const {
        for (auto at = bindings_.rbegin(); at != bindings_.rend(); ++at) {
            if (at->first == prefix) {
                return at->second == uri;
            }
        }
        return false;
    }

    // True when an enclosing element declares the default namespace, even as empty: the DOM
    // writer then declares it again on an element without namespace.
    bool defaultDeclared(std::size_t enclosing) const {
        for (std::size_t i = 0; i < enclosing; ++i) {
            if (bindings_[i].first.empty()) {
                return true;
            }
        }
        return false;
    }

    void raw(const char* text) {
        const std::size_t length = std::strlen(text);
        std::memcpy(sink_.reserve(length), text, length);
        sink_.commit(length);
    }

    // `text` in UTF-8 with the DOM writer's escapes.  False for a character it would refuse
    // or write otherwise: other control characters, lone surrogates, U+FFFE and U+FFFF.
    bool put(const XMLCh* text, Escapes escapes) {
        if (text == nullptr) {
            return true;
        }
        constexpr std::size_t kPiece = 16384;  // UTF-16 units converted at a time
        const std::size_t length = std::char_traits<char16_t>::length(text);
        for (std::size_t start = 0; start < length;) {
            std::size_t end = start + kPiece < length ? start + kPiece : length;
            if (end < length && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) {
                ++end;  // a pair stays in one piece
            }
            // Six bytes at most for a unit: "&quot;".
            char* const out = sink_.reserve(6 * (end - start));
            char* p = out;
            for (std::size_t i = start; i < end; ++i) {
                const char16_t c = text[i];
                if (c >= 0x80) {
                    if (c < 0x800) {
                        *p++ = static_cast<char>(0xC0 | (c >> 6));
                        *p++ = static_cast<char>(0x80 | (c & 0x3F));
                    } else if (c >= 0xD800 && c <= 0xDBFF) {
                        if (i + 1 >= end || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                            return false;
                        }
                        const char32_t code = 0x10000 +
                                              ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                              (static_cast<char32_t>(text[++i]) - 0xDC00);
                        *p++ = static_cast<char>(0xF0 | (code >> 18));
                        *p++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                        *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        *p++ = static_cast<char>(0x80 | (code & 0x3F));
                    } else if ((c >= 0xDC00 && c <= 0xDFFF) || c >= 0xFFFE) {
                        return false;
                    } else {
                        *p++ = static_cast<char>(0xE0 | (c >> 12));
                        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                        *p++ = static_cast<char>(0x80 | (c & 0x3F));
                    }
                    continue;
                }
                const char* escaped = nullptr;
                switch (c) {
                    case u'&':
                        escaped = escapes != Escapes::None ? "&amp;" : nullptr;
                        break;
                    case u'<':
                        escaped = escapes != Escapes::None ? "&lt;" : nullptr;
                        break;
                    case u'>':
                        escaped = escapes == Escapes::Text ? "&gt;" : nullptr;
                        break;
                    case u'"':
                        escaped = escapes == Escapes::Attribute ? "&quot;" : nullptr;
                        break;
                    case u'\r':
                        if (escapes == Escapes::None) {
                            return false;
                        }
                        escaped = "&#xD;";
                        break;
                    case u'\n':
                        escaped = escapes == Escapes::Attribute ? "&#xA;" : nullptr;
                        break;
                    case u'\t':
                        escaped = escapes == Escapes::Attribute ? "&#x9;" : nullptr;
                        break;
                    default:
                        if (c < 0x20) {
                            return false;
                        }
                        break;
                }
                if (escaped == nullptr) {
                    *p++ = static_cast<char>(c);
                } else {
                    for (; *escaped != '\0'; ++escaped) {
                        *p++ = *escaped;
                    }
                }
            }
            sink_.commit(static_cast<std::size_t>(p - out));
            start = end;
        }
        return true;
    }

    TextSink& sink_;
    // The namespace declarations in scope, innermost last: prefix ("" for the default), URI.
    std::vector<std::pair<std::u16string_view, std::u16string_view>> bindings_;
};

}  // namespace

bool writeDocumentDirectly(const xercesc::DOMDocument* document, TextSink& sink) {
    return Writer(sink).document(document);
}

}  // namespace notar2
