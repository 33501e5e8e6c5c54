// A DOM parser that gives up on documents nested deeper than a limit.  The scanner resolves
// each element's namespace prefix by walking the stack of open elements, so a document a
// million levels deep would take hours; no document meant for signing is nested that deep.
#pragma once

#include <xercesc/parsers/XercesDOMParser.hpp>

namespace notar2 {

// Deeper than the widely used parsers accept by default, so every document they read is read
// here too.
inline constexpr unsigned int kMaxElementDepth = 1000;

class DepthLimitedParser final : public xercesc::XercesDOMParser {
  public:
    using XercesDOMParser::XercesDOMParser;

    // A fatal parse error at the first element below the limit; the scan stops there.
    void startElement(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId,
                      const XMLCh* elemPrefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, XMLSize_t attrCount,
                      bool isEmpty, bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId, bool isRoot,
                    const XMLCh* elemPrefix) override;
    void startDocument() override;

  private:
    unsigned int depth_ = 0;
};

}  // namespace notar2
