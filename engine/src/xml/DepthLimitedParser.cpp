/*
 * Follows the Xerces scan events to limit nesting, redirect chosen text and report progress, then
 * passes them to XercesDOMParser, which builds the tree. The order around the base calls matters:
 * a diversion can start only after the base has made the new element the current parent, and it is
 * ended or spoiled before the base handles the event that closes it. Errors raised through the
 * scanner are fatal and end the parse.
 */
#include "xml/DepthLimitedParser.h"

#include <xercesc/internal/XMLScanner.hpp>

#include <string>

#include "runtime/Progress.h"

namespace notar2 {

// A scan stopped by a fatal error leaves its counts and flags behind, so everything kept per
// document is reset before the next parse.
void DepthLimitedParser::startDocument() {
    depth_ = 0;
    diverting_ = false;
    declarations_ = false;
    progress_ = Progress::current();
    sinceLook_ = 0;
    characters_ = 0;
    reported_ = 0;
    XercesDOMParser::startDocument();
}

void DepthLimitedParser::endDocument() {
    // Reports the remainder since the last look, which for a small document is all of it.
    if (progress_ != nullptr) {
        reportPosition();
    }
    XercesDOMParser::endDocument();
}

void DepthLimitedParser::startElement(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId,
                                      const XMLCh* elemPrefix,
                                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                                      XMLSize_t attrCount, bool isEmpty, bool isRoot) {
    // Markup counts too, roughly, so that a document of many small elements reports.
    passed(64);
    // In a plain chain of open tags the 1000th passes, as 1000 > 1000 is false, and the 1001st
    // stops the scan without entering the tree.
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
    // The changed parent shows that the base call has entered the new element, which the cast
    // depends on. The old parent must not be null because it is passed by reference.
    if (!isEmpty && !declarations_ && parent != nullptr && fCurrentParent != parent &&
        diversion_->divert(*static_cast<const xercesc::DOMElement*>(fCurrentParent), *parent)) {
        diverting_ = true;
        divertedDepth_ = depth_;
    }
}

void DepthLimitedParser::endElement(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId,
                                    bool isRoot, const XMLCh* elemPrefix) {
    // A child element would have spoiled the diversion, so this end tag belongs to the diverted
    // element itself.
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
    // Counted before the branch, so diverted text moves the progress as well. The diversion is not
    // told whether text came from a CDATA section.
    passed(length);
    if (diverting_) {
        diversion_->text(chars, length);
        return;
    }
    XercesDOMParser::docCharacters(chars, length, cdataSection);
}

// A comment, like a processing instruction or entity reference, means the element no longer holds
// plain text alone; text after it goes to the tree.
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
    // A DOCTYPE precedes the root element, so the flag is set before startElement() can offer
    // anything to the diversion.
    declarations_ = true;
    XercesDOMParser::doctypeDecl(elemDecl, publicId, systemId, hasIntSubset, hasExtSubset);
}

// Needs a non-null progress_. passed() calls it after about a million units; at 64 per start tag,
// 16384 elements without text are enough.
void DepthLimitedParser::reportPosition() {
    characters_ += sinceLook_;
    sinceLook_ = 0;
    std::uint64_t at = characters_;
    try {
        // The byte offset, when the scan keeps it (see parseDocument).
        at = getScanner()->getSrcOffset();
    } catch (...) {
    }
    // As work done since the last look, so that the documents of one phase add up.
    const std::uint64_t more = at > reported_ ? at - reported_ : 0;
    reported_ += more;
    if (!progress_->advance(more)) {
        progress_ = nullptr;  // the error is raised once
        // Fatal, so the scan stops here; the request answers for the cancel.
        getScanner()->emitError(xercesc::XMLErrs::XMLException_Fatal, u"Cancelled by the caller");
    }
}

// Clearing the flag first means a diversion gets at most one of end() and spoil(), and further
// calls do nothing.
void DepthLimitedParser::spoilDiversion() {
    if (diverting_) {
        diverting_ = false;
        diversion_->spoil();
    }
}

}  // namespace notar2
