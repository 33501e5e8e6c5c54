// The DOM writer's text of a document, byte for byte, written without its formatter: the
// formatter converts and escapes a few characters at a time through several layers, which
// cost five times the parse of the text's own bytes.  Only documents of elements, attributes,
// text, comments and processing instructions, whose namespace declarations are all in place,
// are written here; for anything else (a document type, entity references, CDATA sections, a
// declaration the DOM writer would add, a character it would refuse) the writer declines, and
// the DOM writer writes the document.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>

#include <cstddef>

namespace notar2 {

// Where the text goes: room for `count` more bytes, then how many of them were used.
class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual char* reserve(std::size_t count) = 0;
    virtual void commit(std::size_t count) = 0;
};

// Writes the whole document (with the DOM writer's XML declaration for UTF-8) to `sink`.
// False when it declines; `sink` then holds part of a text, which the caller discards.
bool writeDocumentDirectly(const xercesc::DOMDocument* document, TextSink& sink);

}  // namespace notar2
