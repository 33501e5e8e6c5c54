// Checks of a signature's references made before the library is asked to verify them.
#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xsec/dsig/DSIGSignature.hpp>

#include <set>
#include <string>

namespace notar2 {

// The library's check of a reference loses the memory it took when the digest value is no
// Base64, and a long-lived caller verifies many documents: such a value is refused first,
// with the library's own message.  Empty when every digest value decodes.
std::string undecodableDigest(const xercesc::DOMElement& signatureElement);

// A same-document reference ("#name" or "#xpointer(id('name'))") to an Id that stands on two
// elements could be made to point at either: such a signature says nothing reliable.  The Id
// of the first such reference, or empty.
std::string ambiguousReference(const DSIGSignature& signature, const std::set<std::string>& twice);

}  // namespace notar2
