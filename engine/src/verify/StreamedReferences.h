// Verification of an enveloping signature without its carried text in the tree.  While the
// document is parsed, the text of an element that the signature carries (a child of the first
// Signature, with an Id) and that the signature's references take only through a Base64
// transform is decoded and digested as it streams past; the tree keeps the element, empty.
// The references to it are then checked against those digests, the others by the library,
// with the library's rules for the whole check (every reference, manifests included, then the
// signature value; the same messages, the same exceptions).
//
// Only the plain case is diverted.  When anything else could read the text (another reference
// to the element or to an element around it, a Manifest, an Id that stands twice, a comment or
// element inside it, a reference the library reads otherwise), the caller parses the document
// again without diversion and verifies it the way it always has.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "xml/TextDiversion.h"

class DSIGReference;
class DSIGReferenceList;
class DSIGSignature;

namespace notar2 {

class StreamedReferences final : public TextDiversion {
  public:
    StreamedReferences();
    ~StreamedReferences() override;
    StreamedReferences(const StreamedReferences&) = delete;
    StreamedReferences& operator=(const StreamedReferences&) = delete;

    bool divert(const xercesc::DOMElement& element, const xercesc::DOMNode& parent) override;
    void text(const XMLCh* characters, XMLSize_t length) override;
    void end() override;
    void spoil() override { spoiled_ = true; }

    // True when some text was diverted.
    bool diverted() const { return !targets_.empty(); }

    // After the parse and the registration of the Ids: true when nothing but the diverted
    // references can read the diverted texts, so the tree may be verified as it is.
    bool usable(const xercesc::DOMDocument& document, const xercesc::DOMElement& signature,
                const std::set<std::string>& twice) const;

    // After DSIGSignature::load(): true when the library reads every reference to a diverted
    // element as this class did (one Base64 transform, the digest computed).
    bool matches(const DSIGSignature& signature);

    // DSIGReference::checkHash(), with the digests taken while parsing for the diverted
    // references.
    bool checkHash(const DSIGReference& reference) const;

    // DSIGSignature::verify(): the references, then the signature value; `messages` receives
    // what getErrMsgs() would.
    bool verify(const DSIGSignature& signature, std::string& messages) const;

  private:
    struct Target;

    bool verifyList(const DSIGReferenceList* list, std::string& messages) const;
    const Target* targetOf(const DSIGReference& reference) const;

    std::vector<std::unique_ptr<Target>> targets_;
    Target* current_ = nullptr;
    const xercesc::DOMElement* firstSignature_ = nullptr;
    bool spoiled_ = false;
    std::set<const DSIGReference*> divertedReferences_;
};

}  // namespace notar2
