// The constraints a validation applies: which algorithms and key sizes are acceptable until
// when, whether revocation must be known, and how far clocks may disagree.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "validation/UtcTime.h"

namespace notar2::validation {

// A key of at least `minimumBits` is acceptable until `until` (always when empty).
struct KeySizeRow {
    int minimumBits = 0;
    std::optional<UtcSeconds> until;
};

struct ValidationPolicy {
    std::string name;
    std::string description;
    // Digest algorithm ("sha1", "sha256", "sha3-256", ...) to the end of its acceptance
    // (nullopt: still acceptable).  An algorithm not listed is not acceptable at all.
    std::map<std::string, std::optional<UtcSeconds>> digests;
    // Key algorithm ("rsa", "ec", "dsa") to its rows; the row with the largest minimum a
    // key reaches applies.  A key below every row, or of an algorithm not listed, is not
    // acceptable at all.  HMAC keys are judged by their digest alone.
    std::map<std::string, std::vector<KeySizeRow>> keys;
    bool revocationRequired = false;  // unknown revocation status is then INDETERMINATE
    long clockSkewSeconds = 300;
};

}  // namespace notar2::validation
