// The canonicalisations of references done by the engine's own canonicaliser
// (c14n/Canonicaliser) instead of the XML-Security library's, which looks up each element's
// ancestors for namespaces and builds strings for every node.  Canonical XML 1.0 and
// Exclusive Canonical XML 1.0, with or without comments, over a whole document or an
// element's subtree, are taken over; any other input (node lists from XPath, bytes) or
// method (Canonical XML 1.1) stays with the library.  The output is the library's, byte for
// byte (tests/engine/CanonicalisationTest, fuzz/C14nDiffFuzzer).
#pragma once

#include <xsec/transformers/TXFMBase.hpp>

#include <optional>

#include "c14n/Canonicaliser.h"

class DSIGSignature;
class DSIGTransformC14n;
class XSECEnv;

namespace notar2 {

// Call once the references exist and their other transforms are supplied, before sign() or
// verify().  Replaces, in memory only, each canonicalisation transform of the references;
// the XML is unchanged.
void supplyCanonicalTransforms(DSIGSignature& signature);

namespace c14n {

// The method and comments of a canonicalisation algorithm's URI, when it is one of ours.
struct Algorithm {
    Method method;
    bool comments;
};
std::optional<Algorithm> algorithmFor(const XMLCh* uri);

// A canonicalisation transform over `node` (a Transform element) that uses the canonicaliser
// above where it can and the library's elsewhere; load() is still to be called.
DSIGTransformC14n* newCanonicalTransform(const XSECEnv* env, xercesc::DOMNode* node);

// True when `last` ends a chain with a whole document or an element's subtree that the
// canonicaliser takes with these options.
bool canonicalisable(TXFMBase& last, const Options& options);

// Reads the canonical form of its input's document or subtree.  Comments are kept only when
// asked for and its input still has them, as the library's transformer does.
class CanonicalTransformer final : public TXFMBase {
  public:
    CanonicalTransformer(xercesc::DOMDocument* document, Options options);

    void setInput(TXFMBase* source) override;
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return BYTE_STREAM; }
    nodeType getNodeType() const override { return DOM_NODE_NONE; }
    unsigned int readBytes(XMLByte* const toFill, const unsigned int maxToFill) override;

  private:
    Options options_;
    std::optional<Canonicaliser> canonicaliser_;
};

}  // namespace c14n
}  // namespace notar2
