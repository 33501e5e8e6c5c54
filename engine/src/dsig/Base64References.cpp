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

#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMDocument;
using xercesc::DOMNode;

// The text of the element a node-set input refers to, as bytes.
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
        text_ = node != nullptr ? toUtf8(node->getTextContent()) : std::string();
    }
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return BYTE_STREAM; }
    nodeType getNodeType() const override { return DOM_NODE_NONE; }

    unsigned int readBytes(XMLByte* const toFill, const unsigned int maxToFill) override {
        const std::size_t count = std::min<std::size_t>(maxToFill, text_.size() - position_);
        std::memcpy(toFill, text_.data() + position_, count);
        position_ += count;
        return static_cast<unsigned int>(count);
    }

  private:
    std::string text_;
    std::size_t position_ = 0;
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

// The element and owning signature of a transform, which the library keeps protected.
struct TransformParts : DSIGTransform {
    static DOMNode* node(const DSIGTransform& transform) {
        return transform.*(&TransformParts::mp_txfmNode);
    }
    static const XSECEnv* env(const DSIGTransform& transform) {
        return transform.*(&TransformParts::mp_env);
    }
};

}  // namespace

void supplyBase64Transforms(DSIGSignature& signature) {
    DSIGReferenceList* references = signature.getReferenceList();
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        DSIGTransformList* transforms = references->item(i)->getTransforms();
        // Only a Base64 transform that stands alone: the list cannot take a transform back
        // in the middle.  A Base64 transform after another one reads bytes and needs nothing.
        if (transforms == nullptr || transforms->getSize() != 1 ||
            dynamic_cast<DSIGTransformBase64*>(transforms->item(0)) == nullptr ||
            dynamic_cast<NodeTextBase64Transform*>(transforms->item(0)) != nullptr) {
            continue;
        }
        const DSIGTransform& original = *transforms->item(0);
        auto* replacement = new NodeTextBase64Transform(TransformParts::env(original),
                                                        TransformParts::node(original));
        replacement->load();
        transforms->removeTransform(0);  // deletes the original
        transforms->addTransform(replacement);
    }
}

}  // namespace notar2
