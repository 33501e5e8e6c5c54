// Validation results the report writers are tested with, each made by validating hand-built
// facts, so that every verdict and message is the one a real validation gives.
#pragma once

#include <string>
#include <vector>

#include "validation/ValidationResult.h"

namespace notar2::reports::test {

// A subject and a message that markup, quotes, a control character, malformed UTF-8 and
// characters beyond ASCII would break if a writer took them as they are.
extern const char* const kHostileSubject;
extern const char* const kHostileMessage;

struct ReportCase {
    std::string name;  // "passing", "hash failure", ...
    validation::ValidationResult result;
};

// One of each: passing, a hash failure, no chain to a trusted root, time-stamped with a
// counter-signature, an unreadable time-stamp, HMAC, hostile text.
const std::vector<ReportCase>& reportCases();
const validation::ValidationResult& reportCase(const std::string& name);

// Passing signatures S1, S2, ... in this order, each naming the parent given for it.
validation::ValidationResult withParents(const std::vector<std::string>& parentIds);

}  // namespace notar2::reports::test
