/*
 * Turns a DOM tree back into markup by recursion: writeNode() picks the form by node type, and
 * elements and documents call it again for their children. The text goes through the one
 * XMLFormatter, and reaches the shared string when that formatter's target is a
 * StreamFormatTarget. The formatter remembers its escape mode between writes, so each write sets
 * the mode it needs first. The std::ostream handed along receives no text here; it is only flushed
 * and returned.
 */
#include "xml/NodeTextWriter.h"

#include <xercesc/dom/DOMDocumentType.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMEntity.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMProcessingInstruction.hpp>

#include <iostream>

#include "xml/XmlText.h"

namespace notar2 {
namespace {

using namespace xercesc;

// Fixed pieces are written without escaping.
void raw(XMLFormatter& formatter, const char* text) {
    // The temporary XmlText lives until the end of the statement, so its pointer is still good
    // while the formatter reads it.
    formatter << XMLFormatter::NoEscapes << XmlText(text).get();
}

// A null DOM string is written as nothing, so optional values may be passed unchecked.
void raw(XMLFormatter& formatter, const XMLCh* text) {
    formatter << XMLFormatter::NoEscapes << (text != nullptr ? text : u"");
}

bool present(const XMLCh* text) { return text != nullptr && *text != 0; }

// `keyword "value"` with no blank before it, as entity declarations are written.
void quoted(XMLFormatter& formatter, const char* keyword, const XMLCh* value) {
    raw(formatter, keyword);
    raw(formatter, " \"");
    raw(formatter, value);
    raw(formatter, "\"");
}

// An element without child nodes takes the short form closed by a slash; one with children gets
// both tags. Each nesting level adds a writeElement and a writeNode frame to the stack.
void writeElement(std::ostream& stream, const DOMElement* element, XMLFormatter& formatter) {
    raw(formatter, "<");
    raw(formatter, element->getNodeName());
    const DOMNamedNodeMap* attributes = element->getAttributes();
    // Attributes come in the order of the map, which need not be the order of the source text.
    for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        raw(formatter, " ");
        raw(formatter, attribute->getNodeName());
        raw(formatter, "=\"");
        // The attribute mode also escapes double quotes, so a quote inside the value cannot end it
        // early.
        formatter << XMLFormatter::AttrEscapes << attribute->getNodeValue();
        raw(formatter, "\"");
    }
    if (!element->hasChildNodes()) {
        raw(formatter, "/>");
        return;
    }
    raw(formatter, ">");
    for (const DOMNode* child = element->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        writeNode(stream, child, formatter);
    }
    raw(formatter, "</");
    raw(formatter, element->getNodeName());
    raw(formatter, ">");
}

void writeDocumentType(const DOMDocumentType* type, XMLFormatter& formatter) {
    raw(formatter, "<!DOCTYPE ");
    raw(formatter, type->getName());
    // With a public identifier the system one follows it without a keyword; SYSTEM is written only
    // when there is no public identifier.
    if (present(type->getPublicId())) {
        raw(formatter, " PUBLIC \"");
        raw(formatter, type->getPublicId());
        raw(formatter, "\"");
        if (present(type->getSystemId())) {
            raw(formatter, " \"");
            raw(formatter, type->getSystemId());
            raw(formatter, "\"");
        }
    } else if (present(type->getSystemId())) {
        raw(formatter, " SYSTEM \"");
        raw(formatter, type->getSystemId());
        raw(formatter, "\"");
    }
    // The internal subset is markup already, so it goes out verbatim between the brackets.
    if (present(type->getInternalSubset())) {
        raw(formatter, "[");
        raw(formatter, type->getInternalSubset());
        raw(formatter, "]");
    }
    raw(formatter, ">");
}

void writeEntity(const DOMEntity* entity, XMLFormatter& formatter) {
    raw(formatter, "<!ENTITY ");
    raw(formatter, entity->getNodeName());
    if (present(entity->getPublicId())) {
        quoted(formatter, "PUBLIC", entity->getPublicId());
    }
    if (present(entity->getSystemId())) {
        quoted(formatter, "SYSTEM", entity->getSystemId());
    }
    if (present(entity->getNotationName())) {
        quoted(formatter, "NDATA", entity->getNotationName());
    }
    raw(formatter, ">\n");
}

}  // namespace

// Built on the first call. Callers share one string by reference, so emptying it through one
// reference empties it for the others.
std::string& sharedOutputStream() {
    static std::string stream;
    return stream;
}

// The bytes are already in the formatter's output encoding; count gives their length, as no
// terminator is promised.
void StreamFormatTarget::writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                                    XMLFormatter* const) {
    sharedOutputStream().append(reinterpret_cast<const char*>(toWrite), count);
}

std::ostream& writeNode(std::ostream& stream, const DOMNode* node, XMLFormatter& formatter) {
    switch (node->getNodeType()) {
        case DOMNode::ELEMENT_NODE:
            writeElement(stream, static_cast<const DOMElement*>(node), formatter);
            break;
        case DOMNode::TEXT_NODE:
            formatter << XMLFormatter::CharEscapes << node->getNodeValue();
            break;
        case DOMNode::CDATA_SECTION_NODE:
            // References are not recognised inside CDATA, so escaping here would change the
            // content.
            raw(formatter, "<![CDATA[");
            raw(formatter, node->getNodeValue());
            raw(formatter, "]]>");
            break;
        // Only the reference is written. The node's children, which hold the expansion, are left
        // out, so the entity stays unexpanded in the output.
        case DOMNode::ENTITY_REFERENCE_NODE:
            raw(formatter, "&");
            raw(formatter, node->getNodeName());
            raw(formatter, ";");
            break;
        case DOMNode::ENTITY_NODE:
            writeEntity(static_cast<const DOMEntity*>(node), formatter);
            break;
        case DOMNode::PROCESSING_INSTRUCTION_NODE: {
            const auto* instruction = static_cast<const DOMProcessingInstruction*>(node);
            raw(formatter, "<?");
            raw(formatter, instruction->getTarget());
            // The separating blank is written only with data, so a bare target stays bare.
            if (present(instruction->getData())) {
                raw(formatter, " ");
                raw(formatter, instruction->getData());
            }
            raw(formatter, "?>");
            break;
        }
        case DOMNode::COMMENT_NODE:
            raw(formatter, "<!--");
            raw(formatter, node->getNodeValue());
            raw(formatter, "-->");
            break;
        case DOMNode::DOCUMENT_NODE:
            for (const DOMNode* child = node->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                writeNode(stream, child, formatter);
                raw(formatter, "\n");
                stream.flush();
            }
            break;
        case DOMNode::DOCUMENT_TYPE_NODE:
            writeDocumentType(static_cast<const DOMDocumentType*>(node), formatter);
            break;
        // Attributes are written by their element; an attribute node passed in directly ends here
        // and produces no output.
        default:
            std::cerr << "Unrecognized node type = " << node->getNodeType() << "\n";
            break;
    }
    return stream;
}

}  // namespace notar2
