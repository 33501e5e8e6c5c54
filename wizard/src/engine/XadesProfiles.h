// The XAdES levels the wizard offers, in the order of its choice: the first is a plain XML
// signature, the others go to signWithOptions by their engine names.
#pragma once

#include <string_view>

namespace notar2::wizard {

struct XadesProfile {
    const char* label;       // as the choice shows it
    const char* engineName;  // NOTAR_OPTIONS.profile, and the settings file's value
};

inline constexpr XadesProfile kXadesProfiles[] = {
    {"None", ""},
    {"XAdES B-B", "xades-b"},
    {"XAdES B-T (time-stamped)", "xades-t"},
};

inline constexpr int kNoXades = 0;
// The level that needs the address of a time-stamping authority.
inline constexpr int kXadesTimestamped = 2;

// The index of the profile `engineName` names in any letter case; kNoXades for an empty or
// unknown name.
int xadesIndex(std::string_view engineName);

// The engine name of the profile at `index`; empty for none and for an index out of range.
const char* optionProfile(int index);

}  // namespace notar2::wizard
