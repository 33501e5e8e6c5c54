// Parsing a document with the engine's shared parser.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include <string>

namespace notar2 {

struct ParsedDocument {
    xercesc::DOMDocument* document = nullptr;  // owned by the shared parser
    int errorCount = 0;
    std::string firstError;  // "file:line:column: message" of the first error
};

// Parses `fileName` with the shared parser.  The parser's exceptions pass through; errors it
// only reports are counted.  Throws a C string when there is no parser.
ParsedDocument parseDocument(const char* fileName);
// The same with a parser of the caller's.
ParsedDocument parseDocument(xercesc::XercesDOMParser& parser, const char* fileName);

}  // namespace notar2
