/*
 * Applies a registry script or takes it out again. The script is parsed into a tree of keys before
 * the registry is touched, so one that fails to parse changes nothing. The tree is then walked
 * parent first, and the walk stops at the first failure without undoing earlier changes.
 */
#include "notar2/com/Registrar.h"

#include "RegistryScript.h"
#include "notar2/com/Registry.h"

namespace notar2::com {
namespace {

using registry::ScriptKey;

// Top-level keys get no leading backslash, which would put an empty name at the front of the path.
std::string childPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "\\" + name;
}

HRESULT registerKeys(const std::vector<ScriptKey>& keys, const std::string& parent) {
    for (const auto& key : keys) {
        const std::string path = childPath(parent, key.name);
        HRESULT hr = S_OK;
        // Clears out the old key first, so values and subkeys from an earlier registration do not
        // linger.
        if (key.forceRemove) {
            hr = RegDeleteTree(path);
        }
        // Each step runs only while the earlier ones succeeded, so the first error falls through
        // to the return below.
        if (SUCCEEDED(hr)) {
            hr = RegCreateKey(path);
        }
        if (SUCCEEDED(hr) && key.hasDefault) {
            hr = RegSetValue(path, "", key.defaultValue);
        }
        for (auto it = key.values.begin(); SUCCEEDED(hr) && it != key.values.end(); ++it) {
            hr = RegSetValue(path, it->first, it->second);
        }
        if (SUCCEEDED(hr)) {
            hr = registerKeys(key.subkeys, path);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT unregisterKeys(const std::vector<ScriptKey>& keys, const std::string& parent) {
    for (const auto& key : keys) {
        const std::string path = childPath(parent, key.name);
        // Takes the whole tree, including subkeys the script does not mention, so there is no need
        // to descend.
        if (!key.noRemove) {
            const HRESULT hr = RegDeleteTree(path);
            if (FAILED(hr)) {
                return hr;
            }
            continue;
        }
        // A shared key stays, but what this script put into it goes.
        for (const auto& value : key.values) {
            const HRESULT hr = RegDeleteValue(path, value.first);
            if (FAILED(hr)) {
                return hr;
            }
        }
        // Subkeys of a kept key are judged by their own flag and may still be deleted.
        const HRESULT hr = unregisterKeys(key.subkeys, path);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT RegistrarRegister(std::string_view script, const RegistrarReplacements& replacements) {
    std::vector<ScriptKey> keys;
    const HRESULT hr = registry::parseRegistryScript(script, replacements, keys);
    return FAILED(hr) ? hr : registerKeys(keys, "");
}

HRESULT RegistrarUnregister(std::string_view script, const RegistrarReplacements& replacements) {
    std::vector<ScriptKey> keys;
    const HRESULT hr = registry::parseRegistryScript(script, replacements, keys);
    return FAILED(hr) ? hr : unregisterKeys(keys, "");
}

}  // namespace notar2::com
