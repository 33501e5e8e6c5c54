// What a parser asks while it builds a document whose large element texts may be read as they
// stream past instead of being kept in the tree (a file carried in a signature, for one).
#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

namespace notar2 {

class TextDiversion {
  public:
    virtual ~TextDiversion() = default;

    // An element just opened below `parent`, with its attributes; what came before it is in
    // the tree.  True when its text is to come to text() instead of into the tree.
    virtual bool divert(const xercesc::DOMElement& element, const xercesc::DOMNode& parent) = 0;
    // Text (or CDATA) of the diverted element, in document order.
    virtual void text(const XMLCh* characters, XMLSize_t length) = 0;
    // The diverted element closed.
    virtual void end() = 0;
    // The diverted element holds more than text (an element, comment, processing instruction
    // or entity reference): its content is no longer whole anywhere.
    virtual void spoil() = 0;
};

}  // namespace notar2
