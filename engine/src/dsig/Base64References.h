// Base64 transforms over same-document references.  The installed XML-Security library takes
// the text of a node set only through XPath, which it is built without, so such a reference
// ("#id" with a Base64 transform, the way a signature carries a file) cannot be digested by
// it.  This supplies the case: after the signature is loaded, the Base64 transform of each
// such reference is replaced, in memory only, by one that first takes the text of the
// referenced element and then decodes it.  The XML is unchanged.
//
// When the signature is being made over content the engine itself carries in the document
// (a file in an Object), the decoded text is known to be that content: such a reference
// reads its bytes from their source instead, and the text is neither decoded nor held twice.
#pragma once

#include "dsig/ByteSource.h"

class DSIGSignature;

namespace notar2 {

// Call once the references exist (made, or read by DSIGSignature::load()) and before sign()
// or verify().  `carried` names the sources of Base64 references to content being signed.
void supplyBase64Transforms(DSIGSignature& signature, const ByteSources& carried = {});

}  // namespace notar2
