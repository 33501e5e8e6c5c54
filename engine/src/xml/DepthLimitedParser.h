// A DOM parser that gives up on documents nested deeper than a limit.  The scanner resolves
// each element's namespace prefix by walking the stack of open elements, so a document a
// million levels deep would take hours; no document meant for signing is nested that deep.
//
// Given a TextDiversion, it also hands the text of the elements the diversion chooses to it
// instead of the tree; a document with a DOCTYPE diverts nothing, since its declarations can
// make other attributes Ids and add entity references.
//
// During a request with a progress callback, it reports how far into the document the scan
// is, and stops the scan with a fatal error once the caller cancels.
#pragma once

#include <xercesc/parsers/XercesDOMParser.hpp>

#include <cstdint>

#include "xml/TextDiversion.h"

namespace notar2 {

class Progress;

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
    void endDocument() override;

    // Null (the default) diverts nothing.  Applies to the parses that start afterwards.
    void setDiversion(TextDiversion* diversion) { diversion_ = diversion; }

    void docCharacters(const XMLCh* chars, XMLSize_t length, bool cdataSection) override;
    void docComment(const XMLCh* comment) override;
    void docPI(const XMLCh* target, const XMLCh* data) override;
    void startEntityReference(const xercesc::XMLEntityDecl& entDecl) override;
    void doctypeDecl(const xercesc::DTDElementDecl& elemDecl, const XMLCh* publicId,
                     const XMLCh* systemId, bool hasIntSubset, bool hasExtSubset) override;

  private:
    void spoilDiversion();
    // Called with the characters the scan passed; looks at the position now and then.
    void passed(XMLSize_t characters) {
        if (progress_ != nullptr && (sinceLook_ += characters) >= kLookEvery) {
            reportPosition();
        }
    }
    void reportPosition();

    static constexpr std::uint64_t kLookEvery = 1 << 20;
    Progress* progress_ = nullptr;  // the request's, for this parse
    std::uint64_t sinceLook_ = 0;
    std::uint64_t characters_ = 0;  // passed before the last look
    std::uint64_t reported_ = 0;    // of this document, in bytes where the scan counts them

    unsigned int depth_ = 0;
    TextDiversion* diversion_ = nullptr;
    bool diverting_ = false;  // inside the element whose text is diverted
    unsigned int divertedDepth_ = 0;
    bool declarations_ = false;  // the document has a DOCTYPE
};

}  // namespace notar2
