// What a signature time-stamp covers: the ds:SignatureValue element, canonicalised.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <optional>
#include <string>

#include "xades/Digests.h"

namespace notar2 {

// The ds:SignatureValue child of a ds:Signature element, or null.
const xercesc::DOMElement* signatureValueElement(const xercesc::DOMElement& signature);

// The element canonicalised by the method `c14nUri` (inclusive C14N 1.0 with or without
// comments, or exclusive C14N); nothing for another method.
std::optional<Bytes> canonicalElement(const xercesc::DOMElement& element,
                                      const std::string& c14nUri);

}  // namespace notar2
