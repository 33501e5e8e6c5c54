// The engine's own document text writer: prints a DOM tree node by node through an XML
// formatter into the process-wide output stream, without an XML declaration.
#pragma once

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/framework/XMLFormatter.hpp>

#include <ostream>
#include <string>

namespace notar2 {

// What the writer has produced since it was last emptied; lives as long as the engine.
std::string& sharedOutputStream();

// A format target that appends to the shared output stream.
class StreamFormatTarget final : public xercesc::XMLFormatTarget {
  public:
    void writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                    xercesc::XMLFormatter* const formatter) override;
    void flush() override {}
};

// Prints `node` and its subtree through `formatter`.  After each child of a document node
// (each followed by a line feed) `stream` is flushed.  Returns `stream`.
std::ostream& writeNode(std::ostream& stream, const xercesc::DOMNode* node,
                        xercesc::XMLFormatter& formatter);

}  // namespace notar2
