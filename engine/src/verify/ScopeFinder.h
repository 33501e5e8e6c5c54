// What one reference of a signature covers, in words a reader can check against the
// document, and what makes that coverage doubtful.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <set>
#include <string>

#include "validation/SignatureFacts.h"

namespace notar2 {

struct ReferenceText {
    std::string uri;
    std::string id;
    std::string type;
    std::string digestMethod;      // the DigestMethod's URI
    bool xpathTransforms = false;  // an XPath transform selects within what the URI names
};

// `twice` holds the Id values that stand on more than one element.
validation::ScopeEntry findScope(const ReferenceText& reference,
                                 const xercesc::DOMDocument& document,
                                 const xercesc::DOMElement& signature,
                                 const std::set<std::string>& twice);

}  // namespace notar2
