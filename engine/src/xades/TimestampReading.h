// The facts of a XAdES signature time-stamp: whether its token covers this signature value,
// is validly signed, and by whom, with the authority's chain at the time it states.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <string>

#include "validation/SignatureFacts.h"

namespace notar2 {

// `stamp` is a xades:SignatureTimeStamp, `signatureValue` the ds:SignatureValue it must cover.
validation::TimestampFacts readSignatureTimestamp(const xercesc::DOMElement& stamp,
                                                  const xercesc::DOMElement* signatureValue,
                                                  const std::string& id);

}  // namespace notar2
