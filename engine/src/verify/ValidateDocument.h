// Validation of every signature of a document: parsed once, each signature's facts read,
// then judged at the validation time under the policy.
#pragma once

#include <cstdint>
#include <string>

#include "validation/ValidationPolicy.h"
#include "validation/ValidationResult.h"

namespace notar2 {

struct DocumentValidation {
    std::string fileName;  // a path or a URL
    std::string hmacPassword;
    validation::UtcSeconds when = 0;
    bool revocation = false;
    const validation::ValidationPolicy* policy = nullptr;
};

// Fills `result` (no signatures when the document cannot be read or holds none) and returns
// 1, or the code of what stopped the reading, recorded with its message.
int32_t validateDocument(const DocumentValidation& request, validation::ValidationResult& result);

}  // namespace notar2
