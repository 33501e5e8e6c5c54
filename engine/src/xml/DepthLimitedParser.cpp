#include "xml/DepthLimitedParser.h"

#include <xercesc/internal/XMLScanner.hpp>

#include <string>

namespace notar2 {

void DepthLimitedParser::startDocument() {
    depth_ = 0;
    XercesDOMParser::startDocument();
}

void DepthLimitedParser::startElement(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId,
                                      const XMLCh* elemPrefix,
                                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                                      XMLSize_t attrCount, bool isEmpty, bool isRoot) {
    if (!isEmpty && ++depth_ > kMaxElementDepth) {
        std::u16string message = u"elements nested deeper than ";
        for (char digit : std::to_string(kMaxElementDepth)) {
            message += static_cast<char16_t>(digit);
        }
        // Fatal: counted as an error, and the scanner stops at once.
        getScanner()->emitError(xercesc::XMLErrs::XMLException_Fatal, message.c_str());
        return;
    }
    XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                  isRoot);
}

void DepthLimitedParser::endElement(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId,
                                    bool isRoot, const XMLCh* elemPrefix) {
    if (depth_ > 0) {
        --depth_;
    }
    XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

}  // namespace notar2
