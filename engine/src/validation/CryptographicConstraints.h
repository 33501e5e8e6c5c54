// Whether an algorithm or key was acceptable at a given time under a policy.
#pragma once

#include <optional>
#include <string>

#include "validation/ValidationPolicy.h"

namespace notar2::validation {

struct CryptoJudgement {
    bool everAcceptable = false;      // false: unknown algorithm or key below every row
    std::optional<UtcSeconds> until;  // end of acceptance; nullopt: still acceptable
    std::string subject;              // "SHA-1", "RSA 1024 bits", for the messages

    bool acceptableAt(UtcSeconds time) const {
        return everAcceptable && (!until || time <= *until);
    }
};

CryptoJudgement judgeDigest(const ValidationPolicy& policy, const std::string& digest);
CryptoJudgement judgeKey(const ValidationPolicy& policy, const std::string& algorithm, int bits);

// The stricter of two judgements: acceptable only while both are.
CryptoJudgement stricter(const CryptoJudgement& a, const CryptoJudgement& b);

}  // namespace notar2::validation
