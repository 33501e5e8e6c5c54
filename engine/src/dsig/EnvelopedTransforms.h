// The enveloped-signature transform, done by taking the signature out of the document while
// the reference is canonicalised.  The library's own transform lists every node of the
// document except the signature's in a search tree, and the canonicaliser then looks each
// node up in it: for a large document that costs more than the canonicalisation itself, and
// much memory.  With the signature element out of the tree for the length of the digest,
// the canonicaliser walks the document or fragment as it is and writes exactly the same
// bytes; the element is put back where it was before anything else reads the document.
#pragma once

class DSIGSignature;

namespace notar2 {

// Call once the references exist and before sign() or verify().  Transform lists other than
// the enveloped-signature transform followed by canonicalisations are left as they are.
void supplyEnvelopedTransforms(DSIGSignature& signature);

}  // namespace notar2
