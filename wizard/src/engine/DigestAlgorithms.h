// The digests the wizard offers, in the order of its choice: the first is what the engine's
// sign makes, the others go to signWithOptions by their engine names.
#pragma once

#include <cstddef>
#include <string_view>

namespace notar2::wizard {

struct DigestAlgorithm {
    const char* label;       // as the choice shows it
    const char* engineName;  // NOTAR_OPTIONS.digestAlgorithm, and the settings file's value
};

inline constexpr DigestAlgorithm kDigestAlgorithms[] = {
    {"SHA-1", "sha1"},
    {"SHA-256", "sha256"},
    {"SHA-384", "sha384"},
    {"SHA-512", "sha512"},
};

inline constexpr int kDefaultDigest = 0;

// The index of the digest `engineName` names in any letter case; kDefaultDigest for an empty
// or unknown name, as an old settings file or one edited by hand may hold.
int digestIndex(std::string_view engineName);

// The engine name of the digest at `index` when it needs signWithOptions; empty for SHA-1 and
// for an index out of range.
const char* optionDigest(int index);

}  // namespace notar2::wizard
