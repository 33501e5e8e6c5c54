// A DOM parser for documents from outside: namespaces on, entity-reference nodes kept, no
// external entity or DTD read, entity expansion and element nesting bounded.
#pragma once

#include <xercesc/util/SecurityManager.hpp>

#include "xml/DepthLimitedParser.h"
#include "xml/LargeBlockMemory.h"

namespace notar2 {

class SafeParser {
  public:
    SafeParser();
    SafeParser(const SafeParser&) = delete;
    SafeParser& operator=(const SafeParser&) = delete;

    xercesc::XercesDOMParser& parser() { return parser_; }
    // The parses that follow hand the texts `diversion` chooses to it (null: none).
    void divertText(TextDiversion* diversion) { parser_.setDiversion(diversion); }

  private:
    LargeBlockMemory memory_;          // holds the parsed documents, which the parser frees
    xercesc::SecurityManager limits_;  // must outlive the parser that points to it
    DepthLimitedParser parser_;
};

}  // namespace notar2
