/*
 * Builds one canonicalisation Transform element in a scratch document and runs it over the same
 * input twice, through the library's transform and then through ours. Both transforms share that
 * element, so the method and prefix list are set once, on the library's object, and ours reads
 * them back with load(). Each run has a chain of its own, whose last transformer is read until it
 * gives no more bytes.
 */
#include "c14n/CanonicalForms.h"

#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xsec/dsig/DSIGTransformC14n.hpp>
#include <xsec/framework/XSECEnv.hpp>
#include <xsec/transformers/TXFMChain.hpp>
#include <xsec/transformers/TXFMDocObject.hpp>

#include <memory>
#include <vector>

#include "c14n/CanonicalTransforms.h"

namespace notar2::c14n {
namespace {

// Xerces documents are given back with release(), not delete, so unique_ptr needs this deleter.
struct DocumentRelease {
    void operator()(xercesc::DOMDocument* document) const { document->release(); }
};

std::string run(DSIGTransform& transform, xercesc::DOMDocument* document, xercesc::DOMNode* apex,
                bool sourceComments, std::size_t piece, bool* ours = nullptr) {
    auto* source = new TXFMDocObject(document);
    TXFMChain chain(source);
    if (apex == document) {
        source->setInput(document);
    } else {
        source->setInput(document, apex);
    }
    // Must precede appendTransformer(): our transformer reads the source's comment status once,
    // when it is given its input.
    if (!sourceComments) {
        source->stripComments();
    }
    transform.appendTransformer(&chain);
    if (ours != nullptr) {
        *ours = dynamic_cast<CanonicalTransformer*>(chain.getLastTxfm()) != nullptr;
    }
    std::string out;
    std::vector<XMLByte> buffer(piece);
    for (;;) {
        const unsigned int n =
            chain.getLastTxfm()->readBytes(buffer.data(), static_cast<unsigned int>(piece));
        if (n == 0) {
            return out;
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
}

}  // namespace

CanonicalForms canonicalForms(xercesc::DOMDocument* document, xercesc::DOMNode* apex,
                              const XMLCh* methodUri, const XMLCh* prefixList, bool sourceComments,
                              std::size_t piece) {
    const XMLCh core[] = {u'C', u'o', u'r', u'e', 0};
    // Declared first so that it is destroyed last, after the environment and transforms that use
    // it.
    std::unique_ptr<xercesc::DOMDocument, DocumentRelease> scratch(
        xercesc::DOMImplementationRegistry::getDOMImplementation(core)->createDocument());
    XSECEnv env(scratch.get());
    DSIGTransformC14n library(&env);
    xercesc::DOMElement* element = library.createBlankTransform(scratch.get());
    scratch->appendChild(element);
    library.setCanonicalizationMethod(methodUri);
    if (prefixList != nullptr) {
        library.setInclusiveNamespaces(prefixList);
    }
    std::unique_ptr<DSIGTransformC14n> ours(newCanonicalTransform(&env, element));
    ours->load();

    CanonicalForms forms;
    // Only a failure of the library's run is absorbed; an exception from ours reaches the caller.
    try {
        forms.library = run(library, document, apex, sourceComments, 4096);
    } catch (...) {
        forms.library.reset();
    }
    forms.ours = run(*ours, document, apex, sourceComments, piece, &forms.oursTookIt);
    return forms;
}

}  // namespace notar2::c14n
