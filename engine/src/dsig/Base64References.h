// Base64 transforms over same-document references.  The installed XML-Security library takes
// the text of a node set only through XPath, which it is built without, so such a reference
// ("#id" with a Base64 transform, the way a signature carries a file) cannot be digested by
// it.  This supplies the case: after the signature is loaded, the Base64 transform of each
// such reference is replaced, in memory only, by one that first takes the text of the
// referenced element and then decodes it.  The XML is unchanged.
#pragma once

class DSIGSignature;

namespace notar2 {

// Call once the references exist (made, or read by DSIGSignature::load()) and before sign()
// or verify().
void supplyBase64Transforms(DSIGSignature& signature);

}  // namespace notar2
