/*
 * Looks digests and keys up in the policy and returns a judgement that holds the end of acceptance
 * instead of a yes or no. The caller supplies the time afterwards through acceptableAt, so one
 * judgement can be tested against several times. A lookup that finds no row leaves everAcceptable
 * false, which makes the judgement refuse at any time.
 */
#include "validation/CryptographicConstraints.h"

#include <algorithm>

namespace notar2::validation {
namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

std::string digestName(const std::string& digest) {
    // "sha256" reads "SHA-256", "sha3-256" "SHA3-256"
    std::string name = upper(digest);
    if (name.rfind("SHA", 0) == 0 && name.size() > 3 && name[3] != '3' && name[3] != '-') {
        name.insert(3, "-");
    }
    return name;
}

}  // namespace

CryptoJudgement judgeDigest(const ValidationPolicy& policy, const std::string& digest) {
    CryptoJudgement judgement;
    judgement.subject = digest.empty() ? "an unknown digest" : digestName(digest);
    const auto row = policy.digests.find(digest);
    if (row != policy.digests.end()) {
        judgement.everAcceptable = true;
        judgement.until = row->second;
    }
    return judgement;
}

CryptoJudgement judgeKey(const ValidationPolicy& policy, const std::string& algorithm, int bits) {
    CryptoJudgement judgement;
    judgement.subject = upper(algorithm) + " " + std::to_string(bits) + " bits";
    const auto rows = policy.keys.find(algorithm);
    if (rows == policy.keys.end()) {
        return judgement;
    }
    const KeySizeRow* best = nullptr;
    for (const KeySizeRow& row : rows->second) {
        // Rows may stand in any order, because the largest minimum reached wins. With rows for
        // 1024 and 2048, a 3072-bit key takes the 2048 row and a 512-bit key takes none.
        if (bits >= row.minimumBits && (best == nullptr || row.minimumBits > best->minimumBits)) {
            best = &row;
        }
    }
    if (best != nullptr) {
        judgement.everAcceptable = true;
        judgement.until = best->until;
    }
    return judgement;
}

CryptoJudgement stricter(const CryptoJudgement& a, const CryptoJudgement& b) {
    if (!a.everAcceptable) {
        return a;
    }
    if (!b.everAcceptable) {
        return b;
    }
    // An empty end means no limit, so the other judgement is the stricter. Both ends must be known
    // to be set before they are compared below.
    if (!a.until) {
        return b;
    }
    if (!b.until) {
        return a;
    }
    return *a.until <= *b.until ? a : b;
}

}  // namespace notar2::validation
