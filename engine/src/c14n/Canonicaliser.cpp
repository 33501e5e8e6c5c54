/*
 * Turns a DOM document or an element's subtree into canonical XML as UTF-8 bytes, produced on
 * demand. read() copies from pending_ and, when that runs dry, calls step(), which does one small
 * piece of work: more of a long text, entering next_, or closing the top frame of stack_.
 * declared_ holds the namespace bindings in scope and rendered_ those already written; each frame
 * notes their sizes on entry and leave() cuts them back. accepts() has to approve the node and
 * options before an object is constructed. The lists keep bare pointers into the DOM, which must
 * stay alive and unchanged while reading.
 */
#include "c14n/Canonicaliser.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMProcessingInstruction.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cstring>

namespace notar2::c14n {
namespace {

using xercesc::DOMNode;

const XMLCh kEmpty[] = {0};
const XMLCh kXml[] = {u'x', u'm', u'l', 0};
const char16_t kXmlnsUri[] = u"http://www.w3.org/2000/xmlns/";
const char16_t kXmlUri[] = u"http://www.w3.org/XML/1998/namespace";

// Text is written in pieces of at most this many UTF-16 units.
constexpr std::size_t kTextPiece = 16384;

const XMLCh* orEmpty(const XMLCh* text) { return text != nullptr ? text : kEmpty; }

// Null equals the empty string here, so an absent prefix matches the default prefix "".
bool same(const XMLCh* a, const XMLCh* b) {
    a = orEmpty(a);
    b = orEmpty(b);
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// UTF-16 units compared in code point order: surrogates sort above U+E000..U+FFFF.
int codePointKey(XMLCh unit) {
    // U+FF61 becomes 0xF761, while 0xD800, the first half of U+10000, becomes 0xF800; so U+FF61
    // sorts first although its unit is the larger number.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return unit + 0x2000;
    }
    if (unit >= 0xE000) {
        return unit - 0x800;
    }
    return unit;
}

// Returns -1, 0 or 1. A string that begins the other sorts before it, because its closing 0 has
// the lowest key; the default prefix "" therefore comes first.
int compare(const XMLCh* a, const XMLCh* b) {
    a = orEmpty(a);
    b = orEmpty(b);
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    if (*a == *b) {
        return 0;
    }
    return codePointKey(*a) < codePointKey(*b) ? -1 : 1;
}

enum class Escape { None, Text, Attribute };

// In the switch, continue finishes a character that was written as an escape, while break goes on
// to the plain byte below. Tabs and newlines are escaped only in attribute values, where a parser
// reading the output would otherwise turn them into spaces.
void appendUtf8(std::string& out, const XMLCh* text, std::size_t length, Escape escape) {
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t unit = text[i];
        if (unit < 0x80) {
            if (escape != Escape::None) {
                switch (unit) {
                    case u'&':
                        out += "&amp;";
                        continue;
                    case u'<':
                        out += "&lt;";
                        continue;
                    case u'\r':
                        out += "&#xD;";
                        continue;
                    case u'>':
                        if (escape == Escape::Text) {
                            out += "&gt;";
                            continue;
                        }
                        break;
                    case u'"':
                        if (escape == Escape::Attribute) {
                            out += "&quot;";
                            continue;
                        }
                        break;
                    case u'\t':
                        if (escape == Escape::Attribute) {
                            out += "&#x9;";
                            continue;
                        }
                        break;
                    case u'\n':
                        if (escape == Escape::Attribute) {
                            out += "&#xA;";
                            continue;
                        }
                        break;
                    default:
                        break;
                }
            }
            out += static_cast<char>(unit);
            continue;
        }
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // U+1F600 is stored as D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives
            // 0x1F600, written as F0 9F 98 80. The extra ++i skips the second half.
            code = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendUtf8(std::string& out, const XMLCh* text, Escape escape = Escape::None) {
    text = orEmpty(text);
    appendUtf8(out, text, xercesc::XMLString::stringLen(text), escape);
}

bool isNamespaceDeclaration(const DOMNode* attribute) {
    return same(attribute->getNamespaceURI(), kXmlnsUri);
}

// The prefix an xmlns attribute declares: "" for xmlns itself.
const XMLCh* declaredPrefix(const DOMNode* attribute) {
    return attribute->getPrefix() == nullptr ? kEmpty : orEmpty(attribute->getLocalName());
}

const XMLCh* localName(const DOMNode* node) {
    const XMLCh* name = node->getLocalName();
    return name != nullptr ? name : node->getNodeName();
}

}  // namespace

// The closing 0 counts as a separator too, so the last token is stored before the loop ends. "a
// #default" gives "a" and "", the empty prefix being the default namespace. Null or blank input
// gives an empty list; repeats are kept here and dropped in considerNamespace().
std::vector<std::u16string> parsePrefixList(const XMLCh* list) {
    std::vector<std::u16string> prefixes;
    std::u16string token;
    for (const XMLCh* p = orEmpty(list);; ++p) {
        if (*p == 0 || *p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n') {
            if (!token.empty()) {
                prefixes.push_back(token == u"#default" ? std::u16string() : token);
                token.clear();
            }
            if (*p == 0) {
                break;
            }
            continue;
        }
        token += static_cast<char16_t>(*p);
    }
    return prefixes;
}

// Dereferences `apex` at once, so it must not be null. The tree is not walked until the first
// read().
Canonicaliser::Canonicaliser(const DOMNode* apex, Options options)
    : apex_(apex),
      options_(std::move(options)),
      wholeDocument_(apex->getNodeType() == DOMNode::DOCUMENT_NODE) {}

namespace {

// True for an element whose attributes the library reads by rules of its own: a name that
// begins with "xmlns" but is neither xmlns nor xmlns:prefix (it takes it for a declaration),
// and, for the exclusive method, xmlns="" (it writes undeclarations differently).
bool outsideOurRules(const DOMNode* element, bool exclusive) {
    static const XMLCh kXmlns[] = {u'x', u'm', u'l', u'n', u's'};
    const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
    for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        const XMLCh* name = orEmpty(attribute->getNodeName());
        std::size_t same = 0;
        while (same < 5 && name[same] == kXmlns[same]) {
            ++same;  // stops at the name's end, which matches no letter
        }
        if (same < 5) {
            continue;
        }
        // All five letters matched, so name[5] can be read: 0 for xmlns, a colon for xmlns:a, and
        // "f" for xmlnsfoo, which is refused.
        if (name[5] == 0) {
            const XMLCh* value = attribute->getNodeValue();
            if (exclusive && (value == nullptr || *value == 0)) {
                return true;
            }
        } else if (name[5] != u':') {
            return true;
        }
    }
    return false;
}

// Keeps its own list of nodes instead of recursing, so deep trees do not use up the call stack.
// Entity references are followed because enter() writes the elements inside them too.
bool subtreeOutsideOurRules(const DOMNode* apex, bool exclusive) {
    std::vector<const DOMNode*> pending{apex};
    while (!pending.empty()) {
        const DOMNode* node = pending.back();
        pending.pop_back();
        if (node->getNodeType() == DOMNode::ELEMENT_NODE && outsideOurRules(node, exclusive)) {
            return true;
        }
        for (const DOMNode* child = node->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            if (child->getNodeType() == DOMNode::ELEMENT_NODE ||
                child->getNodeType() == DOMNode::ENTITY_REFERENCE_NODE) {
                pending.push_back(child);
            }
        }
    }
    return false;
}

}  // namespace

// Ancestors are checked as well, because seedApexScope() takes declarations and xml:* attributes
// from them. The whole subtree is walked before any output, while the caller can still choose the
// library's transform instead.
bool Canonicaliser::accepts(const DOMNode* node, const Options& options) {
    if (node == nullptr || (node->getNodeType() != DOMNode::DOCUMENT_NODE &&
                            node->getNodeType() != DOMNode::ELEMENT_NODE)) {
        return false;
    }
    const bool exclusive = options.method == Method::Exclusive;
    for (const DOMNode* n = node->getParentNode(); n != nullptr; n = n->getParentNode()) {
        if (n->getNodeType() == DOMNode::ELEMENT_NODE && outsideOurRules(n, exclusive)) {
            return false;
        }
    }
    return !subtreeOutsideOurRules(node, exclusive);
}

// Fills `out` unless the output ends first, so a short count means the end. For an empty element
// a, the start tag has 3 bytes and the end tag 4: a read of size 4 takes the start tag and one
// byte more, and pendingAt_ stays at 1 for the next call.
std::size_t Canonicaliser::read(unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (pendingAt_ < pending_.size()) {
            const std::size_t n = std::min(size - done, pending_.size() - pendingAt_);
            std::memcpy(out + done, pending_.data() + pendingAt_, n);
            pendingAt_ += n;
            done += n;
            continue;
        }
        pending_.clear();
        pendingAt_ = 0;
        // step() can succeed without adding bytes, as on a skipped comment, so an empty pending_
        // alone is not the end.
        if (finished_ || !step()) {
            break;
        }
    }
    return done;
}

// The order of the tests matters. Leftover text comes first, because enter() has already moved
// next_ past its node. A null next_ means the top frame has no more children, so that frame is
// closed; with no frame left either, the walk is over.
bool Canonicaliser::step() {
    if (textLeft_ > 0) {
        writeText();
        return true;
    }
    if (!started_) {
        started_ = true;
        if (wholeDocument_) {
            stack_.push_back({apex_, 0, 0});
            next_ = apex_->getFirstChild();
        } else {
            seedApexScope();
            next_ = apex_;
        }
        return true;
    }
    if (next_ != nullptr) {
        enter(next_);
        return true;
    }
    if (stack_.empty()) {
        finished_ = true;
        return false;
    }
    leave();
    return true;
}

void Canonicaliser::enter(const DOMNode* node) {
    const auto following = [this](const DOMNode* n) {
        return n == apex_ ? nullptr : n->getNextSibling();
    };
    switch (node->getNodeType()) {
        case DOMNode::ELEMENT_NODE:
            // Tested before startElement() pushes a frame, while the document's own frame is still
            // the only one.
            if (wholeDocument_ && stack_.size() == 1) {
                afterDocumentElement_ = true;
            }
            startElement(static_cast<const xercesc::DOMElement*>(node));
            // Without children next_ becomes null and the next step closes the element, so an
            // empty element gets both a start and an end tag.
            next_ = node->getFirstChild();
            return;
        case DOMNode::ENTITY_REFERENCE_NODE:
            // Its children are the entity's content, written in its place.
            stack_.push_back({node, declared_.size(), rendered_.size()});
            next_ = node->getFirstChild();
            return;
        case DOMNode::TEXT_NODE:
        case DOMNode::CDATA_SECTION_NODE:
            text_ = orEmpty(node->getNodeValue());
            textLeft_ = xercesc::XMLString::stringLen(text_);
            writeText();
            break;
        case DOMNode::COMMENT_NODE:
            if (options_.comments) {
                writeMisc(node);
            }
            break;
        case DOMNode::PROCESSING_INSTRUCTION_NODE:
            writeMisc(node);
            break;
        default:
            break;  // the document type and anything else has no canonical form
    }
    next_ = following(node);
}

void Canonicaliser::leave() {
    const Frame frame = stack_.back();
    stack_.pop_back();
    if (frame.node->getNodeType() == DOMNode::ELEMENT_NODE) {
        pending_ += "</";
        appendUtf8(pending_, frame.node->getNodeName());
        pending_ += '>';
    }
    // Drops the bindings added since this frame was pushed, so the next sibling sees the scope of
    // the parent again.
    declared_.resize(frame.declaredMark);
    rendered_.resize(frame.renderedMark);
    // The apex's siblings lie outside the subtree, so the walk must end here instead of moving on
    // to them.
    if (frame.node == apex_ || frame.node->getNodeType() == DOMNode::DOCUMENT_NODE) {
        next_ = nullptr;
        stack_.clear();
        return;
    }
    next_ = frame.node->getNextSibling();
}

// Limits how much one step adds to pending_, however long the text: 20000 units take two calls,
// 16384 and then 3616. A piece grows to 16385 units when the cut would fall inside a pair. For
// empty text the piece is 0, and the first test below keeps text_[piece - 1] from being read.
void Canonicaliser::writeText() {
    std::size_t piece = std::min(textLeft_, kTextPiece);
    // A surrogate pair is never split between two pieces.
    if (piece < textLeft_ && text_[piece - 1] >= 0xD800 && text_[piece - 1] <= 0xDBFF) {
        ++piece;
    }
    appendUtf8(pending_, text_, piece, Escape::Text);
    text_ += piece;
    textLeft_ -= piece;
}

// Directly below the document, a newline follows what stands before the document element and
// precedes what stands after it. Instruction p, root r, instruction q thus give p, newline, r,
// newline, q, with no newline at either end. Elsewhere none is added.
void Canonicaliser::writeMisc(const DOMNode* node) {
    const bool documentLevel = wholeDocument_ && stack_.size() == 1;
    if (documentLevel && afterDocumentElement_) {
        pending_ += '\n';
    }
    if (node->getNodeType() == DOMNode::COMMENT_NODE) {
        pending_ += "<!--";
        appendUtf8(pending_, node->getNodeValue());
        pending_ += "-->";
    } else {
        pending_ += "<?";
        appendUtf8(pending_, node->getNodeName());
        const XMLCh* data = node->getNodeValue();
        if (data != nullptr && *data != 0) {
            pending_ += ' ';
            appendUtf8(pending_, data);
        }
        pending_ += "?>";
    }
    if (documentLevel && !afterDocumentElement_) {
        pending_ += '\n';
    }
}

// The declarations in scope at the subtree's apex, nearest last, and (inclusive) the xml:*
// attributes its ancestors pass on to it.
void Canonicaliser::seedApexScope() {
    std::vector<const DOMNode*> ancestors;
    for (const DOMNode* n = apex_->getParentNode(); n != nullptr; n = n->getParentNode()) {
        if (n->getNodeType() == DOMNode::ELEMENT_NODE) {
            ancestors.push_back(n);
        }
    }
    // Goes from the outermost ancestor inwards, so the nearest declaration ends up last, where
    // declared() meets it first. These bindings lie below the apex frame's mark and stay in scope
    // for the whole subtree.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        const xercesc::DOMNamedNodeMap* attributes = (*it)->getAttributes();
        for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
            const DOMNode* attribute = attributes->item(i);
            if (isNamespaceDeclaration(attribute)) {
                declared_.push_back(
                    {declaredPrefix(attribute), orEmpty(attribute->getNodeValue())});
            }
        }
    }
    if (options_.method != Method::Inclusive) {
        return;
    }
    // Nearest ancestor first this time, so the first attribute of a name wins: with xml:lang "en"
    // on the grandparent and "fr" on the parent, only "fr" is kept.
    for (const DOMNode* ancestor : ancestors) {
        const xercesc::DOMNamedNodeMap* attributes = ancestor->getAttributes();
        for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
            const DOMNode* attribute = attributes->item(i);
            if (!same(attribute->getNamespaceURI(), kXmlUri)) {
                continue;
            }
            const bool nearer = std::any_of(
                inherited_.begin(), inherited_.end(),
                [&](const DOMNode* taken) { return same(localName(taken), localName(attribute)); });
            if (!nearer) {
                inherited_.push_back(attribute);
            }
        }
    }
}

// Searches from the back, so an inner declaration hides an outer one. Null means no declaration at
// all, whereas xmlns="" gives an empty string.
const XMLCh* Canonicaliser::declared(const XMLCh* prefix) const {
    for (auto it = declared_.rbegin(); it != declared_.rend(); ++it) {
        if (same(it->prefix, prefix)) {
            return it->uri;
        }
    }
    return nullptr;
}

const XMLCh* Canonicaliser::rendered(const XMLCh* prefix) const {
    for (auto it = rendered_.rbegin(); it != rendered_.rend(); ++it) {
        if (same(it->prefix, prefix)) {
            return it->uri;
        }
    }
    return nullptr;
}

bool Canonicaliser::inclusivePrefix(const XMLCh* prefix) const {
    return std::any_of(options_.inclusivePrefixes.begin(), options_.inclusivePrefixes.end(),
                       [&](const std::u16string& p) { return same(prefix, p.c_str()); });
}

// Decides whether the declaration of `prefix` in scope is written on the element being
// started: only when the open elements have not written the same binding already.
void Canonicaliser::considerNamespace(const XMLCh* prefix) {
    if (same(prefix, kXml)) {
        return;  // the xml namespace is never declared
    }
    // A start tag must not declare a prefix twice. The first call settles it, whichever it is,
    // since declared() looks up the nearest binding each time.
    for (const Binding& taken : namespaces_) {
        if (same(taken.prefix, prefix)) {
            return;
        }
    }
    // If parent and child both bind a to u, the child finds the same URI already written and adds
    // nothing; if the child binds a to v, the declaration is written again.
    const XMLCh* uri = declared(prefix);
    const XMLCh* written = rendered(prefix);
    if (uri == nullptr || *uri == 0) {
        // Only the default namespace can be undeclared, and only when an open element has
        // given it a value.
        if (*prefix != 0 || written == nullptr || *written == 0) {
            return;
        }
        // Writes xmlns="" to cancel a default namespace: a child with xmlns="" under an element
        // that wrote xmlns="u" gets it, but a root element with xmlns="" does not.
        uri = kEmpty;
    } else if (written != nullptr && same(written, uri)) {
        return;
    }
    // namespaces_ serves this start tag only; rendered_ keeps descendants from repeating the
    // binding until leave() removes it.
    namespaces_.push_back({prefix, uri});
    rendered_.push_back({prefix, uri});
}

// The library's order: attributes without namespace by local name, then the others by
// namespace URI and local name written one after the other, each put after those that
// compare equal; one that compares equal to the last of the list is left out.
void Canonicaliser::orderAttributes() {
    qualified_.clear();
    std::size_t plain = 0;
    // Compacts in place: `plain` never passes the position being read, so no unread entry is
    // overwritten.
    for (const DOMNode* attribute : attributes_) {
        const XMLCh* uri = attribute->getNamespaceURI();
        if (uri == nullptr || *uri == 0) {
            attributes_[plain++] = attribute;
        } else {
            qualified_.push_back(attribute);
        }
    }
    attributes_.resize(plain);
    std::sort(attributes_.begin(), attributes_.end(), [](const DOMNode* a, const DOMNode* b) {
        return compare(localName(a), localName(b)) < 0;
    });
    if (qualified_.size() == 1) {
        attributes_.push_back(qualified_.front());
    }
    if (qualified_.size() <= 1) {
        return;
    }
    keys_.resize(qualified_.size());
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < qualified_.size(); ++i) {
        keys_[i] = orEmpty(qualified_[i]->getNamespaceURI());
        keys_[i] += orEmpty(localName(qualified_[i]));
        // Looks for the place before the first greater key; `order` holds indexes into qualified_.
        // Keys "ub", "ua", "uc" give {0}, then {1, 0}, then {1, 0, 2}.
        std::size_t at = 0;
        int last = 1;
        while (at < order.size()) {
            last = compare(keys_[i].c_str(), keys_[order[at]].c_str());
            if (last < 0) {
                break;
            }
            ++at;
        }
        if (at == order.size() && !order.empty() && last == 0) {
            continue;
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), i);
    }
    for (const std::size_t i : order) {
        attributes_.push_back(qualified_[i]);
    }
}

// The frame is pushed first so that its marks leave out this element's own bindings. All its
// declarations must be in declared_ before considerNamespace() runs, because a prefix may be used
// ahead of its declaration, and inherited attributes must join attributes_ before
// orderAttributes().
void Canonicaliser::startElement(const xercesc::DOMElement* element) {
    stack_.push_back({element, declared_.size(), rendered_.size()});
    const std::size_t ownDeclarations = declared_.size();
    attributes_.clear();
    namespaces_.clear();
    const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
    const XMLSize_t count = attributes != nullptr ? attributes->getLength() : 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        const DOMNode* attribute = attributes->item(i);
        if (isNamespaceDeclaration(attribute)) {
            declared_.push_back({declaredPrefix(attribute), orEmpty(attribute->getNodeValue())});
        } else {
            attributes_.push_back(attribute);
        }
    }
    const bool apex = element == apex_;
    // The apex of a subtree has to carry its ancestors' bindings, since those elements are not in
    // the output. For other elements only their own declarations can change anything; this
    // includes the root of a whole document, where apex_ is the document node.
    if (options_.method == Method::Inclusive) {
        if (apex) {
            // Every binding in scope, the nearest for each prefix.
            for (std::size_t i = declared_.size(); i-- > 0;) {
                considerNamespace(declared_[i].prefix);
            }
        } else {
            for (std::size_t i = ownDeclarations; i < declared_.size(); ++i) {
                considerNamespace(declared_[i].prefix);
            }
        }
        if (apex) {
            for (const DOMNode* inherited : inherited_) {
                // The apex's own xml:* attribute wins over an inherited one with the same local
                // name.
                const bool own = std::any_of(
                    attributes_.begin(), attributes_.end(), [&](const DOMNode* attribute) {
                        return same(attribute->getNamespaceURI(), kXmlUri) &&
                               same(localName(attribute), localName(inherited));
                    });
                if (!own) {
                    attributes_.push_back(inherited);
                }
            }
        }
    } else {
        // Visibly utilised: the element's prefix and its attributes' prefixes.
        considerNamespace(orEmpty(element->getPrefix()));
        for (const DOMNode* attribute : attributes_) {
            const XMLCh* prefix = attribute->getPrefix();
            // An attribute without a prefix has no namespace, so unlike an element without one it
            // does not call for the default declaration.
            if (prefix != nullptr && *prefix != 0) {
                considerNamespace(prefix);
            }
        }
        // Listed prefixes are considered even if nothing on this element uses them; one with no
        // declaration in scope is passed over.
        for (const std::u16string& prefix : options_.inclusivePrefixes) {
            considerNamespace(prefix.c_str());
        }
    }
    // namespaces_ may point into inclusivePrefixes; both outlive this start tag.
    std::sort(namespaces_.begin(), namespaces_.end(),
              [](const Binding& a, const Binding& b) { return compare(a.prefix, b.prefix) < 0; });
    orderAttributes();

    pending_ += '<';
    appendUtf8(pending_, element->getNodeName());
    // Declarations go before the other attributes, and since "" sorts lowest the default one
    // leads.
    for (const Binding& binding : namespaces_) {
        pending_ += *binding.prefix == 0 ? " xmlns" : " xmlns:";
        appendUtf8(pending_, binding.prefix);
        pending_ += "=\"";
        appendUtf8(pending_, binding.uri, Escape::Attribute);
        pending_ += '"';
    }
    for (const DOMNode* attribute : attributes_) {
        pending_ += ' ';
        appendUtf8(pending_, attribute->getNodeName());
        pending_ += "=\"";
        appendUtf8(pending_, attribute->getNodeValue(), Escape::Attribute);
        pending_ += '"';
    }
    pending_ += '>';
}

}  // namespace notar2::c14n
