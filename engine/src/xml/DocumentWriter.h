#pragma once

#include <xercesc/dom/DOMDocument.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace notar2 {

// The whole document as UTF-8 text, written by the DOM writer with its defaults.
std::string serializeDocument(const xercesc::DOMDocument* document);

// The same text in a block of malloc, so that it can be handed on without a copy.
struct DocumentText {
    struct Free {
        void operator()(char* block) const;
    };
    std::unique_ptr<char, Free> block;  // `length` bytes of text and room for a NUL after them
    std::size_t length = 0;
};

// Writes the document's text straight into the block, which starts at `expectedLength` (plus
// the NUL) and grows when the text is longer.  Throws xercesc::OutOfMemoryException when
// memory is exhausted, as the writer's own buffers do.
DocumentText writeDocumentText(const xercesc::DOMDocument* document, std::size_t expectedLength);

}  // namespace notar2
