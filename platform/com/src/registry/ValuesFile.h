// The values of one key, kept in the file ".values" of the key's folder: one line per value,
// "name=value", with "%", "=", line breaks and NUL written as %XX.  The default value has the
// empty name.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "notar2/com/Types.h"

namespace notar2::com::registry {

using Values = std::map<std::string, std::string>;

// S_OK with no values when the file is absent; REGDB_E_INVALIDVALUE when it is malformed,
// REGDB_E_READREGDB when it cannot be read.
HRESULT readValues(const std::filesystem::path& keyFolder, Values& values);

// Replaces the file as a whole, so readers never see half of it; removes it when no values
// are left.
HRESULT writeValues(const std::filesystem::path& keyFolder, const Values& values);

}  // namespace notar2::com::registry
