// Validation policies as JSON files: the default one built into the engine, or one the
// caller names.  DefaultPolicy.json shows and documents every key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "validation/ValidationPolicy.h"

namespace notar2 {

// The policy of `json`, or nothing with `error` saying what is wrong and on which line.
// Unknown keys, dates that are not dates and values of the wrong type are refused, so that
// a mistyped constraint never silently weakens a policy.
std::optional<validation::ValidationPolicy> readPolicy(std::string_view json, std::string& error);

// The policy of the file at `path` (at most 1 MB), or nothing with `error` set.
std::optional<validation::ValidationPolicy> loadPolicyFile(const std::string& path,
                                                           std::string& error);

// The policy the engine validates with when none is named.
const validation::ValidationPolicy& defaultPolicy();

}  // namespace notar2
