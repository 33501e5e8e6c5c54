// Reads a registry script into the keys it describes (see notar2/com/Registrar.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notar2/com/Registrar.h"
#include "notar2/com/Types.h"

namespace notar2::com::registry {

struct ScriptKey {
    std::string name;
    bool noRemove = false;
    bool forceRemove = false;
    bool hasDefault = false;
    std::string defaultValue;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<ScriptKey> subkeys;
};

// The keys below HKEY_CLASSES_ROOT, with the replacements done; E_FAIL when the script is
// malformed or names an unknown replacement.
HRESULT parseRegistryScript(std::string_view script, const RegistrarReplacements& replacements,
                            std::vector<ScriptKey>& keys);

}  // namespace notar2::com::registry
