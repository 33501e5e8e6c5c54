// A DOM parser for documents from outside: namespaces on, entity-reference nodes kept, no
// external entity or DTD read, and entity expansion bounded.
#pragma once

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/SecurityManager.hpp>

namespace notar2 {

class SafeParser {
  public:
    SafeParser();
    SafeParser(const SafeParser&) = delete;
    SafeParser& operator=(const SafeParser&) = delete;

    xercesc::XercesDOMParser& parser() { return parser_; }

  private:
    xercesc::SecurityManager limits_;  // must outlive the parser that points to it
    xercesc::XercesDOMParser parser_;
};

}  // namespace notar2
