#include "xml/DepthLimitedParser.h"

#include <xercesc/internal/XMLScanner.hpp>

#include <string>

namespace notar2 {

void DepthLimitedParser::startDocument() {
    depth_ = 0;
    diverting_ = false;
    declarations_ = false;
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
    if (diversion_ == nullptr) {
        XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                      isRoot);
        return;
    }
    spoilDiversion();
    const xercesc::DOMNode* parent = fCurrentParent;
    XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                  isRoot);
    if (!isEmpty && !declarations_ && parent != nullptr && fCurrentParent != parent &&
        diversion_->divert(*static_cast<const xercesc::DOMElement*>(fCurrentParent), *parent)) {
        diverting_ = true;
        divertedDepth_ = depth_;
    }
}

void DepthLimitedParser::endElement(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId,
                                    bool isRoot, const XMLCh* elemPrefix) {
    if (diverting_ && depth_ == divertedDepth_) {
        diverting_ = false;
        diversion_->end();
    }
    if (depth_ > 0) {
        --depth_;
    }
    XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

void DepthLimitedParser::docCharacters(const XMLCh* chars, XMLSize_t length, bool cdataSection) {
    if (diverting_) {
        diversion_->text(chars, length);
        return;
    }
    XercesDOMParser::docCharacters(chars, length, cdataSection);
}

void DepthLimitedParser::docComment(const XMLCh* comment) {
    spoilDiversion();
    XercesDOMParser::docComment(comment);
}

void DepthLimitedParser::docPI(const XMLCh* target, const XMLCh* data) {
    spoilDiversion();
    XercesDOMParser::docPI(target, data);
}

void DepthLimitedParser::startEntityReference(const xercesc::XMLEntityDecl& entDecl) {
    spoilDiversion();
    XercesDOMParser::startEntityReference(entDecl);
}

void DepthLimitedParser::doctypeDecl(const xercesc::DTDElementDecl& elemDecl, const XMLCh* publicId,
                                     const XMLCh* systemId, bool hasIntSubset, bool hasExtSubset) {
    declarations_ = true;
    XercesDOMParser::doctypeDecl(elemDecl, publicId, systemId, hasIntSubset, hasExtSubset);
}

void DepthLimitedParser::spoilDiversion() {
    if (diverting_) {
        diverting_ = false;
        diversion_->spoil();
    }
}

}  // namespace notar2
