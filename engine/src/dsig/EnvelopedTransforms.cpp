/*
 * Replaces the enveloped-signature transform of suitable references by one that leaves the
 * Signature element out by detaching it from the DOM tree. Loaded transform lists are rebuilt
 * first; later, when a chain is built for a reference, the new transform appends a transformer
 * that removes the element, and destroying that transformer puts it back. Between those two
 * moments the document itself lacks its signature, so other code must not read or change the tree
 * then. Inputs that do not fit this scheme go to the library's own transform.
 */
#include "dsig/EnvelopedTransforms.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformC14n.hpp>
#include <xsec/dsig/DSIGTransformEnvelope.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/framework/XSECEnv.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>

#include <vector>

#include "dsig/TransformParts.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMDocument;
using xercesc::DOMNode;

// The Signature element that holds a transform element.
DOMNode* enclosingSignature(DOMNode* node) {
    const XmlText name("Signature");
    const XmlText ns("http://www.w3.org/2000/09/xmldsig#");
    // Climbs from the node itself, so with nested signatures the innermost one is found, which is
    // the one whose reference holds the transform.
    for (; node != nullptr; node = node->getParentNode()) {
        // The local name is null for elements made without namespace support, so it is tested
        // before the comparison.
        if (node->getNodeType() == DOMNode::ELEMENT_NODE && node->getLocalName() != nullptr &&
            xercesc::XMLString::equals(node->getLocalName(), name) &&
            xercesc::XMLString::equals(node->getNamespaceURI(), ns)) {
            return node;
        }
    }
    return nullptr;
}

// A node counts as within itself, so a subtree that starts at the signature is caught too.
bool isWithin(const DOMNode* node, const DOMNode* ancestor) {
    for (; node != nullptr; node = node->getParentNode()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

// Passes its input's nodes on with the signature element taken out of the tree; puts it
// back when the chain is released, after the digest was taken.
class SignatureOutTransformer final : public TXFMBase {
  public:
    SignatureOutTransformer(DOMDocument* document, DOMNode* signature)
        : TXFMBase(document), signature_(signature) {}
    ~SignatureOutTransformer() override {
        // A null parent means nothing was detached, either because setInput never ran or because
        // the signature had no parent. A null next_ makes insertBefore append, which is right for
        // a signature that was the last child.
        if (parent_ != nullptr) {
            parent_->insertBefore(signature_, next_);
        }
    }
    // A copy would insert the same signature a second time on destruction.
    SignatureOutTransformer(const SignatureOutTransformer&) = delete;
    SignatureOutTransformer& operator=(const SignatureOutTransformer&) = delete;

    void setInput(TXFMBase* source) override {
        input = source;
        keepComments = source->getCommentsStatus();
        parent_ = signature_->getParentNode();
        if (parent_ != nullptr) {
            // The sibling must be read before removeChild, which clears the link. It marks the
            // place to return to, so it has to remain a child of parent_ until the destructor
            // runs.
            next_ = signature_->getNextSibling();
            // Detaching does not free the element: the document still owns its memory, and the
            // transform elements inside it stay usable.
            parent_->removeChild(signature_);
        }
    }
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return DOM_NODES; }
    // This and the getters below answer from the input, so the next transform still sees a whole
    // document or a subtree and walks it as usual, merely without the signature. They need
    // setInput to have run.
    nodeType getNodeType() const override { return input->getNodeType(); }
    bool nameSpacesExpanded() const override { return input->nameSpacesExpanded(); }
    void expandNameSpaces() override { input->expandNameSpaces(); }
    DOMDocument* getDocument() const override { return input->getDocument(); }
    DOMNode* getFragmentNode() const override { return input->getFragmentNode(); }
    const XMLCh* getFragmentId() const override { return input->getFragmentId(); }
    // The output is nodes, so there are no bytes to give.
    unsigned int readBytes(XMLByte* const, const unsigned int) override { return 0; }

  private:
    DOMNode* signature_;
    DOMNode* parent_ = nullptr;
    DOMNode* next_ = nullptr;
};

class SignatureOutTransform final : public DSIGTransformEnvelope {
  public:
    SignatureOutTransform(const XSECEnv* env, DOMNode* node) : DSIGTransformEnvelope(env, node) {}

    void appendTransformer(TXFMChain* chain) override {
        TXFMBase* last = chain->getLastTxfm();
        DOMNode* signature = enclosingSignature(mp_txfmNode);
        // Other node sets, such as an XPath result, may list nodes individually, and detaching an
        // element would not take its nodes off such a list.
        const bool plainTree = last->getOutputType() == TXFMBase::DOM_NODES &&
                               (last->getNodeType() == TXFMBase::DOM_NODE_DOCUMENT ||
                                last->getNodeType() == TXFMBase::DOM_NODE_DOCUMENT_FRAGMENT);
        // Only a whole document or a subtree, and a signature standing inside an element
        // but not around the subtree: anything else the library's transform does itself.
        if (!plainTree || signature == nullptr || signature->getParentNode() == nullptr ||
            signature->getParentNode()->getNodeType() != DOMNode::ELEMENT_NODE ||
            (last->getNodeType() == TXFMBase::DOM_NODE_DOCUMENT_FRAGMENT &&
             isWithin(last->getFragmentNode(), signature))) {
            // One case that ends here is a reference to an Object inside the signature: detaching
            // the signature would carry the referenced subtree away with it.
            DSIGTransformEnvelope::appendTransformer(chain);
            return;
        }
        chain->appendTxfm(new SignatureOutTransformer(mp_env->getParentDocument(), signature));
    }
};

// True when the list is the enveloped-signature transform followed by canonicalisations only.
bool replaceable(const DSIGTransformList& transforms) {
    // The replacement class derives from the library's, so it is excluded by name; a second call
    // then leaves lists already rebuilt alone. Enveloped followed by a canonicalisation passes, as
    // does enveloped by itself; a canonicalisation placed first does not.
    if (transforms.getSize() == 0 ||
        dynamic_cast<DSIGTransformEnvelope*>(transforms.item(0)) == nullptr ||
        dynamic_cast<SignatureOutTransform*>(transforms.item(0)) != nullptr) {
        return false;
    }
    // Any other kind of transform rules the list out, because the rebuild below can only recreate
    // canonicalisations.
    for (DSIGTransformList::size_type i = 1; i < transforms.getSize(); ++i) {
        if (dynamic_cast<DSIGTransformC14n*>(transforms.item(i)) == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Works on the references present at the time of the call, so they must already be loaded or
// created; one added later keeps the library's transform.
void supplyEnvelopedTransforms(DSIGSignature& signature) {
    DSIGReferenceList* references = signature.getReferenceList();
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        DSIGTransformList* transforms = references->item(i)->getTransforms();
        if (transforms == nullptr || !replaceable(*transforms)) {
            continue;
        }
        // The list takes transforms back only at its end: it is rebuilt, each canonicalisation
        // made again from its element.
        struct Part {
            const XSECEnv* env;
            DOMNode* node;
        };
        // Environment and element are saved for the whole list before anything is removed, since
        // removal deletes the transforms they are read from.
        std::vector<Part> parts;
        for (DSIGTransformList::size_type t = 0; t < transforms->getSize(); ++t) {
            parts.push_back({TransformParts::env(*transforms->item(t)),
                             TransformParts::node(*transforms->item(t))});
        }
        while (transforms->getSize() > 0) {
            transforms->removeTransform(0);  // deletes it
        }
        for (std::size_t t = 0; t < parts.size(); ++t) {
            // Position 0 is the enveloped transform and the rest are canonicalisations, as
            // replaceable() has established. Adding them in the saved order keeps the processing
            // order of the signature.
            DSIGTransform* transform = t == 0
                                           ? static_cast<DSIGTransform*>(new SignatureOutTransform(
                                                 parts[t].env, parts[t].node))
                                           : new DSIGTransformC14n(parts[t].env, parts[t].node);
            // A new transform knows only its element; load() reads the settings from it, such as
            // which canonicalisation is meant, and so must come before use.
            transform->load();
            transforms->addTransform(transform);
        }
    }
}

}  // namespace notar2
