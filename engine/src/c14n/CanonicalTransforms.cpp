#include "c14n/CanonicalTransforms.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformC14n.hpp>
#include <xsec/dsig/DSIGTransformEnvelope.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/framework/XSECEnv.hpp>
#include <xsec/transformers/TXFMChain.hpp>

#include <memory>
#include <vector>

#include "dsig/TransformParts.h"
#include "runtime/Progress.h"

namespace notar2 {
namespace c14n {

std::optional<Algorithm> algorithmFor(const XMLCh* uri) {
    if (uri == nullptr) {
        return std::nullopt;
    }
    using xercesc::XMLString;
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURIC14N_NOC)) {
        return Algorithm{Method::Inclusive, false};
    }
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURIC14N_COM)) {
        return Algorithm{Method::Inclusive, true};
    }
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURIEXC_C14N_NOC)) {
        return Algorithm{Method::Exclusive, false};
    }
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURIEXC_C14N_COM)) {
        return Algorithm{Method::Exclusive, true};
    }
    return std::nullopt;
}

namespace {

const xercesc::DOMNode* apexOf(TXFMBase& last) {
    switch (last.getNodeType()) {
        case TXFMBase::DOM_NODE_DOCUMENT:
            return last.getDocument();
        case TXFMBase::DOM_NODE_DOCUMENT_FRAGMENT:
        case TXFMBase::DOM_NODE_DOCUMENT_NODE:
            return last.getFragmentNode();
        default:
            return nullptr;
    }
}

}  // namespace

bool canonicalisable(TXFMBase& last, const Options& options) {
    // Expanded namespaces are attributes the library added to the tree for its XPath
    // evaluation; such a chain stays with the library.
    return last.getOutputType() == TXFMBase::DOM_NODES && !last.nameSpacesExpanded() &&
           Canonicaliser::accepts(apexOf(last), options);
}

CanonicalTransformer::CanonicalTransformer(xercesc::DOMDocument* document, Options options)
    : TXFMBase(document), options_(std::move(options)) {}

void CanonicalTransformer::setInput(TXFMBase* source) {
    input = source;
    keepComments = options_.comments && source->getCommentsStatus();
    options_.comments = keepComments;
    canonicaliser_.emplace(apexOf(*source), options_);
}

unsigned int CanonicalTransformer::readBytes(XMLByte* const toFill, const unsigned int maxToFill) {
    Progress* const progress = Progress::current();
    if (progress == nullptr) {
        return static_cast<unsigned int>(canonicaliser_->read(toFill, maxToFill));
    }
    // The canonical bytes are the request's progress; a cancel ends them, and the digest over
    // them is thrown away with the request.
    if (progress->cancelled()) {
        return 0;
    }
    const std::size_t count = canonicaliser_->read(toFill, maxToFill);
    return progress->advance(count) ? static_cast<unsigned int>(count) : 0;
}

namespace {

class CanonicalTransform final : public DSIGTransformC14n {
  public:
    CanonicalTransform(const XSECEnv* env, xercesc::DOMNode* node) : DSIGTransformC14n(env, node) {}

    void appendTransformer(TXFMChain* chain) override {
        const std::optional<Algorithm> algorithm = algorithmFor(getCanonicalizationMethod());
        Options options;
        if (algorithm) {
            options.method = algorithm->method;
            options.comments = algorithm->comments;
            if (algorithm->method == Method::Exclusive && getPrefixList() != nullptr) {
                options.inclusivePrefixes = parsePrefixList(getPrefixList());
            }
        }
        if (!algorithm || !canonicalisable(*chain->getLastTxfm(), options)) {
            DSIGTransformC14n::appendTransformer(chain);
            return;
        }
        chain->appendTxfm(
            new CanonicalTransformer(mp_env->getParentDocument(), std::move(options)));
    }
};

// The canonicalisation the library adds when a reference's transforms end in nodes
// (inclusive, without comments), put at the end of the list so that the library finds bytes
// there and adds none.  Where the nodes are not a plain tree it appends nothing and the
// library adds its own as before.  It has no element of its own and writes none.
class ImplicitCanonicalTransform final : public DSIGTransform {
  public:
    explicit ImplicitCanonicalTransform(const XSECEnv* env) : DSIGTransform(env) {}

    void appendTransformer(TXFMChain* chain) override {
        Options options;  // inclusive, no comments
        if (canonicalisable(*chain->getLastTxfm(), options)) {
            chain->appendTxfm(new CanonicalTransformer(mp_env->getParentDocument(), options));
        }
    }
    xercesc::DOMElement* createBlankTransform(xercesc::DOMDocument*) override { return nullptr; }
    void load() override {}
};

bool ours(const DSIGTransform* transform) {
    const auto* c14n = dynamic_cast<const DSIGTransformC14n*>(transform);
    return c14n != nullptr && dynamic_cast<const CanonicalTransform*>(transform) == nullptr &&
           algorithmFor(c14n->getCanonicalizationMethod()).has_value();
}

}  // namespace

DSIGTransformC14n* newCanonicalTransform(const XSECEnv* env, xercesc::DOMNode* node) {
    return new CanonicalTransform(env, node);
}

}  // namespace c14n

void supplyCanonicalTransforms(DSIGSignature& signature) {
    DSIGReferenceList* references = signature.getReferenceList();
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        DSIGTransformList* transforms = references->item(i)->getTransforms();
        if (transforms == nullptr) {
            continue;
        }
        // The list gives transforms back only at its end: the canonicalisations that end it
        // are taken off and made again from their elements.
        DSIGTransformList::size_type first = transforms->getSize();
        while (first > 0 && c14n::ours(transforms->item(first - 1))) {
            --first;
        }
        struct Part {
            const XSECEnv* env;
            xercesc::DOMNode* node;
        };
        std::vector<Part> parts;
        for (auto t = first; t < transforms->getSize(); ++t) {
            parts.push_back({TransformParts::env(*transforms->item(t)),
                             TransformParts::node(*transforms->item(t))});
        }
        while (transforms->getSize() > first) {
            transforms->removeTransform(transforms->getSize() - 1);  // deletes it
        }
        for (const Part& part : parts) {
            auto transform = std::make_unique<c14n::CanonicalTransform>(part.env, part.node);
            transform->load();
            transforms->addTransform(transform.release());
        }
        const DSIGTransform* last =
            transforms->getSize() > 0 ? transforms->item(transforms->getSize() - 1) : nullptr;
        // A list that ends in the enveloped-signature transform ends in nodes.
        if (dynamic_cast<const DSIGTransformEnvelope*>(last) != nullptr) {
            transforms->addTransform(
                new c14n::ImplicitCanonicalTransform(TransformParts::env(*last)));
        }
    }
}

}  // namespace notar2
