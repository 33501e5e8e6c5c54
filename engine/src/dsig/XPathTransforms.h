// The XPath transform, XPath Filter 2.0 and the XPointer transform in verification.  The
// installed XML-Security library is built without Xalan and refuses all three; the engine
// evaluates them through its XPath module (runtime/XPathModule, loaded on first use) and
// hands the library's canonicaliser the same node set the library would have made.
//
// Every evaluation is bounded (see the limits in XPathTransforms.cpp and
// docs/reliability.md): a hostile expression is stopped and the request refused with a
// message naming the limit.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <string>
#include <vector>

class DSIGSignature;

namespace notar2 {

// Call once the references exist and before the other supply functions and verify(): each
// transform list with an XPath, XPath Filter 2.0 or XPointer transform is rebuilt, in memory
// only, with the engine's transforms in place of the library's.  Lists without them are left
// alone, and the XPath module is loaded only when such a transform is run.
void supplyXPathTransforms(DSIGSignature& signature);

// The library refuses to load a signature whose transforms it does not know, XPointer
// among them.  While this object lives, such transforms of the signature's references carry
// the enveloped-signature algorithm instead, which the library loads without reading the
// element; the document is put back as it was when the object goes, before anything digests
// or checks it, and supplyXPathTransforms() then replaces those transforms.
class XPointerTransformsHidden {
  public:
    explicit XPointerTransformsHidden(const xercesc::DOMElement& signature);
    ~XPointerTransformsHidden();
    XPointerTransformsHidden(const XPointerTransformsHidden&) = delete;
    XPointerTransformsHidden& operator=(const XPointerTransformsHidden&) = delete;

  private:
    std::vector<xercesc::DOMElement*> hidden_;
};

}  // namespace notar2
