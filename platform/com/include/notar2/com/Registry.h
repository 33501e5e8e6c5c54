// The class registry's HKEY_CLASSES_ROOT, kept as a directory tree so that servers and hosts
// on this system agree on where classes live.  Key paths use "\" between key names, as
// registry scripts and callers written for the platform do; "" names the root itself.
//
// The root is $NOTAR2_REGISTRY, or ${XDG_DATA_HOME:-$HOME/.local/share}/notar2/registry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "notar2/com/Types.h"

namespace notar2::com {

// The folder holding the root key, read from the environment on every call.
std::filesystem::path RegRootDirectory();

// Creates the key and any missing parents.  S_OK also when it exists already.
HRESULT RegCreateKey(const std::string& path);

// Sets a string value of an existing or new key; the empty name is the default value.
HRESULT RegSetValue(const std::string& path, const std::string& name, const std::string& value);

// S_OK and the value; REGDB_E_KEYMISSING when the key or value is absent; REGDB_E_INVALIDVALUE
// when the stored values cannot be read back.
HRESULT RegGetValue(const std::string& path, const std::string& name, std::string& value);

// The value, or nothing when it is absent or unreadable.
std::optional<std::string> RegQueryValue(const std::string& path, const std::string& name);

bool RegKeyExists(const std::string& path);

// S_OK also when the value was not there.
HRESULT RegDeleteValue(const std::string& path, const std::string& name);

// Deletes a key without subkeys (E_ACCESSDENIED otherwise).  S_OK also when it was not there.
HRESULT RegDeleteKey(const std::string& path);

// Deletes a key with everything below it.  S_OK also when it was not there.
HRESULT RegDeleteTree(const std::string& path);

// The names of the key's direct subkeys, sorted; empty when the key does not exist.
std::vector<std::string> RegEnumKeys(const std::string& path);

}  // namespace notar2::com
