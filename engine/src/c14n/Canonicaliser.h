// Canonical XML 1.0 and Exclusive Canonical XML 1.0 of a whole document or of an element's
// subtree, written as UTF-8 a piece at a time.  The DOM is walked once, depth first, with an
// explicit stack; the namespace declarations in scope and those already written are kept on
// two stacks, so no element looks at its ancestors (only the subtree's apex does, once).  The
// output never sits whole in memory: read() fills the caller's buffer and resumes the walk
// where it stopped.
#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace notar2::c14n {

enum class Method { Inclusive, Exclusive };

struct Options {
    Method method = Method::Inclusive;
    bool comments = false;
    // Exclusive only: the prefixes treated by the inclusive rules; "" is the default
    // namespace ("#default" in a PrefixList).
    std::vector<std::u16string> inclusivePrefixes;
};

// The prefixes of an InclusiveNamespaces PrefixList: tokens separated by white space,
// "#default" for the default namespace.
std::vector<std::u16string> parsePrefixList(const XMLCh* list);

class Canonicaliser {
  public:
    // `apex` is a DOMDocument (the whole document, with the comments and processing
    // instructions around the document element) or a DOMElement (its subtree).  The tree
    // must stay unchanged while the canonicaliser reads it.
    Canonicaliser(const xercesc::DOMNode* apex, Options options);

    // Up to `size` bytes of the canonical form; 0 once it is all written.
    std::size_t read(unsigned char* out, std::size_t size);

    // True for a node this canonicaliser can take as its apex with these options and give
    // the library's bytes.  The library reads some attributes by rules of its own (names
    // that begin with "xmlns" without being declarations; xmlns="" under the exclusive
    // method), so a subtree that holds one, or sits below one, is left to it.
    static bool accepts(const xercesc::DOMNode* node, const Options& options);

  private:
    struct Binding {
        const XMLCh* prefix;  // "" for the default namespace
        const XMLCh* uri;     // "" for xmlns=""
    };
    struct Frame {
        const xercesc::DOMNode* node;
        std::size_t declaredMark;
        std::size_t renderedMark;
    };

    bool step();
    void enter(const xercesc::DOMNode* node);
    void leave();
    void startElement(const xercesc::DOMElement* element);
    void orderAttributes();
    void writeText();
    void writeMisc(const xercesc::DOMNode* node);
    void seedApexScope();
    const XMLCh* declared(const XMLCh* prefix) const;
    const XMLCh* rendered(const XMLCh* prefix) const;
    bool inclusivePrefix(const XMLCh* prefix) const;
    void considerNamespace(const XMLCh* prefix);

    const xercesc::DOMNode* apex_;
    Options options_;
    bool wholeDocument_;
    bool afterDocumentElement_ = false;
    bool started_ = false;
    bool finished_ = false;

    std::vector<Frame> stack_;
    const xercesc::DOMNode* next_ = nullptr;  // the node to enter next; null: leave the top
    // A text node being written in pieces.
    const XMLCh* text_ = nullptr;
    std::size_t textLeft_ = 0;

    std::vector<Binding> declared_;  // xmlns attributes in scope, innermost last
    std::vector<Binding> rendered_;  // declarations written by the open elements

    // Scratch space of one start tag, kept to spare allocations.
    std::vector<Binding> namespaces_;
    std::vector<const xercesc::DOMNode*> attributes_;
    std::vector<const xercesc::DOMNode*> qualified_;
    std::vector<std::u16string> keys_;
    // Inclusive: the xml:* attributes of the apex's ancestors, the nearest of each name.
    std::vector<const xercesc::DOMNode*> inherited_;

    std::string pending_;
    std::size_t pendingAt_ = 0;
};

}  // namespace notar2::c14n
