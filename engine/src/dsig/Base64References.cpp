#include "dsig/Base64References.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformBase64.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/framework/XSECEnv.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dsig/TransformParts.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMDocument;
using xercesc::DOMNode;

// The text of the element a node-set input refers to, as UTF-8 bytes: the text content of
// the element (its text and CDATA, through elements and entity references, without comments
// and processing instructions), converted a piece at a time as it is read rather than copied
// whole twice first, which for a large carried file is most of the memory of a verification.
class ElementTextTransformer final : public TXFMBase {
  public:
    explicit ElementTextTransformer(DOMDocument* document) : TXFMBase(document) {}

    void setInput(TXFMBase* source) override {
        input = source;
        keepComments = source->getCommentsStatus();
        const DOMNode* node = source->getFragmentNode();
        if (node == nullptr && source->getDocument() != nullptr) {
            node = source->getDocument()->getDocumentElement();
        }
        if (node != nullptr) {
            collectTexts(node);
        }
    }
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return BYTE_STREAM; }
    nodeType getNodeType() const override { return DOM_NODE_NONE; }

    unsigned int readBytes(XMLByte* const toFill, const unsigned int maxToFill) override {
        std::size_t filled = 0;
        while (filled < maxToFill) {
            if (position_ == piece_.size() && !convertNextPiece()) {
                break;
            }
            const std::size_t count =
                std::min<std::size_t>(maxToFill - filled, piece_.size() - position_);
            std::memcpy(toFill + filled, piece_.data() + position_, count);
            position_ += count;
            filled += count;
        }
        return static_cast<unsigned int>(filled);
    }

  private:
    static constexpr std::size_t kPieceUnits = 64 * 1024;

    void collectTexts(const DOMNode* node) {
        switch (node->getNodeType()) {
            case DOMNode::TEXT_NODE:
            case DOMNode::CDATA_SECTION_NODE: {
                const XMLCh* value = node->getNodeValue();
                texts_.push_back(
                    {value, value != nullptr ? xercesc::XMLString::stringLen(value) : 0});
                break;
            }
            case DOMNode::ELEMENT_NODE:
            case DOMNode::ENTITY_REFERENCE_NODE:
            case DOMNode::ENTITY_NODE:
            case DOMNode::DOCUMENT_FRAGMENT_NODE:
                for (const DOMNode* child = node->getFirstChild(); child != nullptr;
                     child = child->getNextSibling()) {
                    collectTexts(child);
                }
                break;
            default:
                break;
        }
    }

    // The next piece of text as UTF-8; false at the end.
    bool convertNextPiece() {
        piece_.clear();
        piece_.reserve(3 * kPieceUnits);
        position_ = 0;
        while (piece_.empty() && text_ < texts_.size()) {
            const XMLCh* value = texts_[text_].value;
            const std::size_t length = texts_[text_].length;
            std::size_t end = std::min(length, unit_ + kPieceUnits);
            // A surrogate pair stays in one piece.
            if (end < length && end > unit_ && value[end - 1] >= 0xD800 &&
                value[end - 1] < 0xDC00) {
                --end;
            }
            appendUtf8(value + unit_, end - unit_);
            unit_ = end;
            if (unit_ >= length) {
                ++text_;
                unit_ = 0;
            }
        }
        return !piece_.empty();
    }

    void appendUtf8(const XMLCh* units, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            char32_t c = units[i];
            if (c < 0x80) {
                piece_ += static_cast<char>(c);
                continue;
            }
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
                units[i + 1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            } else if (c >= 0xD800 && c < 0xE000) {
                // Text that is no UTF-16 cannot come from a parsed document; the library's
                // converter says what it makes of it.
                piece_ += toUtf8(std::u16string(1, static_cast<char16_t>(c)).c_str());
                continue;
            }
            if (c < 0x800) {
                piece_ += static_cast<char>(0xC0 | (c >> 6));
            } else if (c < 0x10000) {
                piece_ += static_cast<char>(0xE0 | (c >> 12));
                piece_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            } else {
                piece_ += static_cast<char>(0xF0 | (c >> 18));
                piece_ += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                piece_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            }
            piece_ += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    struct Text {
        const XMLCh* value;
        std::size_t length;  // in UTF-16 units, measured once
    };
    std::vector<Text> texts_;
    std::size_t text_ = 0;  // the text node being read
    std::size_t unit_ = 0;  // in it, the next UTF-16 unit
    std::string piece_;     // converted, not yet read
    std::size_t position_ = 0;
};

// The bytes of a carried content, whatever node set the reference resolved to.
class SourceTransformer final : public TXFMBase {
  public:
    SourceTransformer(DOMDocument* document, ByteSource& source)
        : TXFMBase(document), source_(source) {}

    void setInput(TXFMBase* source) override {
        input = source;
        keepComments = source->getCommentsStatus();
        source_.rewind();
    }
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return BYTE_STREAM; }
    nodeType getNodeType() const override { return DOM_NODE_NONE; }

    unsigned int readBytes(XMLByte* const toFill, const unsigned int maxToFill) override {
        return static_cast<unsigned int>(source_.read(toFill, maxToFill));
    }

  private:
    ByteSource& source_;
};

// A Base64 transform over content whose decoded bytes come from their source.
class SourceBase64Transform final : public DSIGTransformBase64 {
  public:
    SourceBase64Transform(const XSECEnv* env, DOMNode* node, ByteSource& source)
        : DSIGTransformBase64(env, node), source_(source) {}

    void appendTransformer(TXFMChain* chain) override {
        if (chain->getLastTxfm()->getOutputType() != TXFMBase::DOM_NODES) {
            DSIGTransformBase64::appendTransformer(chain);  // not the reference it was made for
            return;
        }
        chain->appendTxfm(new SourceTransformer(mp_env->getParentDocument(), source_));
    }

  private:
    ByteSource& source_;
};

// A Base64 transform that also accepts a node set, taking its element's text first.
class NodeTextBase64Transform final : public DSIGTransformBase64 {
  public:
    NodeTextBase64Transform(const XSECEnv* env, DOMNode* node) : DSIGTransformBase64(env, node) {}

    void appendTransformer(TXFMChain* chain) override {
        if (chain->getLastTxfm()->getOutputType() == TXFMBase::DOM_NODES) {
            chain->appendTxfm(new ElementTextTransformer(mp_env->getParentDocument()));
        }
        DSIGTransformBase64::appendTransformer(chain);
    }
};

// The source of a "#id" reference to carried content, or null.
ByteSource* carriedSource(const DSIGReference& reference, const ByteSources& carried) {
    const std::string uri = toUtf8(reference.getURI());
    if (uri.size() < 2 || uri[0] != '#') {
        return nullptr;
    }
    const auto found = carried.find(uri.substr(1));
    return found != carried.end() ? found->second : nullptr;
}

}  // namespace

void supplyBase64Transforms(DSIGSignature& signature, const ByteSources& carried) {
    DSIGReferenceList* references = signature.getReferenceList();
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        DSIGTransformList* transforms = references->item(i)->getTransforms();
        // Only a Base64 transform that stands alone: the list cannot take a transform back
        // in the middle.  A Base64 transform after another one reads bytes and needs nothing.
        if (transforms == nullptr || transforms->getSize() != 1 ||
            dynamic_cast<DSIGTransformBase64*>(transforms->item(0)) == nullptr ||
            dynamic_cast<NodeTextBase64Transform*>(transforms->item(0)) != nullptr ||
            dynamic_cast<SourceBase64Transform*>(transforms->item(0)) != nullptr) {
            continue;
        }
        const DSIGTransform& original = *transforms->item(0);
        ByteSource* source = carriedSource(*references->item(i), carried);
        DSIGTransform* replacement =
            source != nullptr
                ? static_cast<DSIGTransform*>(new SourceBase64Transform(
                      TransformParts::env(original), TransformParts::node(original), *source))
                : new NodeTextBase64Transform(TransformParts::env(original),
                                              TransformParts::node(original));
        replacement->load();
        transforms->removeTransform(0);  // deletes the original
        transforms->addTransform(replacement);
    }
}

}  // namespace notar2
