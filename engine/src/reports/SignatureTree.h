// Which signature of a result counter-signs which.  A counter-signature names its parent's Id
// in facts.parentId; one whose parent is not in the result, or that would end up among its
// own parents, stands at the top.
#pragma once

#include <cstddef>
#include <vector>

#include "validation/ValidationResult.h"

namespace notar2::reports {

struct SignatureTree {
    std::vector<std::size_t> roots;                          // indexes into result.signatures
    std::vector<std::vector<std::size_t>> children;          // by index, in document order
    std::vector<const validation::SignatureResult*> parent;  // by index; null at the top
};

SignatureTree signatureTree(const validation::ValidationResult& result);

}  // namespace notar2::reports
