// The canonical form of one document or subtree by the library's canonicaliser and by ours,
// each through the transform a reference would use, for differential checks (the
// canonicalisation test and fuzzer).
#pragma once

#include <xercesc/dom/DOMDocument.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace notar2::c14n {

struct CanonicalForms {
    std::optional<std::string> library;  // empty when the library threw
    std::string ours;
    bool oursTookIt = false;  // false: our transform handed the input to the library's
};

// `apex` is `document` or one of its elements; `methodUri` a canonicalisation algorithm,
// `prefixList` an InclusiveNamespaces PrefixList or null.  `sourceComments` false starts the
// chain without comments, as a same-document "#id" reference does.  Our output is read
// `piece` bytes at a time.
CanonicalForms canonicalForms(xercesc::DOMDocument* document, xercesc::DOMNode* apex,
                              const XMLCh* methodUri, const XMLCh* prefixList, bool sourceComments,
                              std::size_t piece);

}  // namespace notar2::c14n
