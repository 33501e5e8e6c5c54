// The ways an RSA key signs that the wizard offers, in the order of its choice: the first is
// what the engine makes without the option, the others go to signWithOptions by their engine
// names.
#pragma once

#include <string_view>

namespace notar2::wizard {

struct SignatureScheme {
    const char* label;       // as the choice shows it
    const char* engineName;  // NOTAR_OPTIONS.signatureScheme, and the settings file's value
};

inline constexpr SignatureScheme kSignatureSchemes[] = {
    {"RSASSA-PKCS1-v1_5", "pkcs1"},
    {"RSASSA-PSS", "pss"},
};

inline constexpr int kDefaultScheme = 0;

// The index of the scheme `engineName` names in any letter case; kDefaultScheme for an empty
// or unknown name, as an old settings file or one edited by hand may hold.
int schemeIndex(std::string_view engineName);

// The engine name of the scheme at `index` when it needs signWithOptions; empty for the
// default and for an index out of range.
const char* optionScheme(int index);

}  // namespace notar2::wizard
