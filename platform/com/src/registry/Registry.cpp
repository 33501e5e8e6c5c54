/*
 * Keeps each registry key as a folder below one root and the values of a key in a file inside its
 * folder. The public calls turn a key path into a folder through registry::keyFolder, check that a
 * real folder stands there, and then work on the folder or pass it to readValues and writeValues.
 * Nothing is cached between calls: the root is worked out again from the environment each time,
 * and changing one value reads and rewrites all the values of its key.
 */
#include "notar2/com/Registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "KeyPath.h"
#include "ValuesFile.h"

namespace notar2::com {
namespace {

namespace fs = std::filesystem;

// An unset variable and one set to nothing look the same here, so RegRootDirectory can choose its
// fallback with a plain empty() test.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Symbolic links are never followed inside the registry: a key is a real folder.
bool isFolder(const fs::path& folder) {
    // symlink_status looks at the link itself, so a link to a folder gives false. A missing path
    // or a failed lookup gives false too, without throwing.
    std::error_code error;
    return fs::symlink_status(folder, error).type() == fs::file_type::directory;
}

// The root folder, created private to the user when it is missing.
bool ensureRoot(const fs::path& root) {
    std::error_code error;
    if (isFolder(root)) {
        return true;
    }
    // An error here is not reported at once: if the parent is still missing, the mkdir below fails
    // and reports it. Parents get the default permissions, only the root itself gets 0700.
    if (root.has_parent_path()) {
        fs::create_directories(root.parent_path(), error);
    }
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // EEXIST alone proves nothing, since a file or a link may hold the name, so the folder is
    // checked once more.
    return isFolder(root);
}

// Gives nothing both for a path that keyFolder refuses and for a key that is not there. Callers
// that must tell the two apart call keyFolder themselves first.
std::optional<fs::path> existingKey(const std::string& path) {
    auto folder = registry::keyFolder(RegRootDirectory(), path);
    if (!folder || !isFolder(*folder)) {
        return std::nullopt;
    }
    return folder;
}

bool hasSubkeys(const fs::path& folder) {
    std::error_code error;
    // Uses the same test as RegEnumKeys: a folder whose name does not unescape is not a key and
    // does not count as one.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->symlink_status(error).type() == fs::file_type::directory &&
            registry::unescapeKeyName(it->path().filename().string())) {
            return true;
        }
    }
    return false;
}

}  // namespace

fs::path RegRootDirectory() {
    // The explicit root is used exactly as given. Otherwise "notar2/registry" is appended, so
    // XDG_DATA_HOME=/data gives /data/notar2/registry, and without it HOME=/home/u gives
    // /home/u/.local/share/notar2/registry.
    const std::string explicitRoot = environment("NOTAR2_REGISTRY");
    if (!explicitRoot.empty()) {
        return explicitRoot;
    }
    std::string data = environment("XDG_DATA_HOME");
    if (data.empty()) {
        data = environment("HOME") + "/.local/share";
    }
    return fs::path(data) / "notar2" / "registry";
}

HRESULT RegCreateKey(const std::string& path) {
    const fs::path root = RegRootDirectory();
    const auto folder = registry::keyFolder(root, path);
    if (!folder || path.empty()) {
        return E_INVALIDARG;
    }
    if (!ensureRoot(root)) {
        return REGDB_E_WRITEREGDB;
    }
    // One level at a time, so that a file standing where a key should be is an error.
    fs::path current = root;
    // For root /r and folder /r/a/b the relative path yields a and then b, so /r/a is made before
    // /r/a/b. A folder that already exists is accepted, which makes creating an existing key
    // succeed. Levels made before a failure stay.
    for (const auto& part : folder->lexically_relative(root)) {
        current /= part;
        if (mkdir(current.c_str(), 0700) != 0 && !(errno == EEXIST && isFolder(current))) {
            return REGDB_E_WRITEREGDB;
        }
    }
    return S_OK;
}

HRESULT RegSetValue(const std::string& path, const std::string& name, const std::string& value) {
    if (path.empty()) {
        return E_INVALIDARG;
    }
    HRESULT hr = RegCreateKey(path);
    if (FAILED(hr)) {
        return hr;
    }
    // RegCreateKey has already refused any path without a folder, so the result can be
    // dereferenced without a test.
    const auto folder = registry::keyFolder(RegRootDirectory(), path);
    registry::Values values;
    hr = registry::readValues(*folder, values);
    // Stopping here keeps a malformed or unreadable file as it is, instead of replacing it with
    // the one new value.
    if (FAILED(hr)) {
        return hr;
    }
    // Not operator[]: its std::piecewise_construct is a unique symbol, which would keep
    // servers that link this code from ever being unloaded.
    if (const auto found = values.find(name); found != values.end()) {
        found->second = value;
    } else {
        values.emplace(name, value);
    }
    return registry::writeValues(*folder, values);
}

// A missing key and a missing value give the same code, while a file that cannot be read or parsed
// gives the code from readValues. The caller's string is assigned only on success.
HRESULT RegGetValue(const std::string& path, const std::string& name, std::string& value) {
    const auto folder = existingKey(path);
    if (!folder) {
        return REGDB_E_KEYMISSING;
    }
    registry::Values values;
    const HRESULT hr = registry::readValues(*folder, values);
    if (FAILED(hr)) {
        return hr;
    }
    const auto found = values.find(name);
    if (found == values.end()) {
        return REGDB_E_KEYMISSING;
    }
    value = found->second;
    return S_OK;
}

// Folds every failure into nothing; RegGetValue tells a missing value from an unreadable file.
std::optional<std::string> RegQueryValue(const std::string& path, const std::string& name) {
    std::string value;
    if (FAILED(RegGetValue(path, name, value))) {
        return std::nullopt;
    }
    return value;
}

bool RegKeyExists(const std::string& path) { return existingKey(path).has_value(); }

// Deleting what is not there succeeds and leaves the file unwritten. When the last value goes,
// writeValues removes the file, but the key's folder stays.
HRESULT RegDeleteValue(const std::string& path, const std::string& name) {
    const auto folder = existingKey(path);
    if (!folder) {
        return S_OK;
    }
    registry::Values values;
    const HRESULT hr = registry::readValues(*folder, values);
    if (FAILED(hr)) {
        return hr;
    }
    if (values.erase(name) == 0) {
        return S_OK;
    }
    return registry::writeValues(*folder, values);
}

HRESULT RegDeleteKey(const std::string& path) {
    // The path is checked here because existingKey also gives nothing for a refused path, which
    // would then be reported as S_OK below.
    if (path.empty() || !registry::keyFolder(RegRootDirectory(), path)) {
        return E_INVALIDARG;
    }
    const auto folder = existingKey(path);
    if (!folder) {
        return S_OK;
    }
    if (hasSubkeys(*folder)) {
        return E_ACCESSDENIED;
    }
    std::error_code error;
    // The folder may still hold its values file, so a plain remove would fail on it.
    fs::remove_all(*folder, error);
    return error ? REGDB_E_WRITEREGDB : S_OK;
}

// Makes the same checks as RegDeleteKey but without the test for subkeys, so the whole branch
// goes. A failure on the way can leave part of it behind.
HRESULT RegDeleteTree(const std::string& path) {
    if (path.empty() || !registry::keyFolder(RegRootDirectory(), path)) {
        return E_INVALIDARG;
    }
    const auto folder = existingKey(path);
    if (!folder) {
        return S_OK;
    }
    std::error_code error;
    fs::remove_all(*folder, error);
    return error ? REGDB_E_WRITEREGDB : S_OK;
}

// An empty list can mean a key without subkeys, a missing key or a refused path; RegKeyExists
// tells the first from the others.
std::vector<std::string> RegEnumKeys(const std::string& path) {
    std::vector<std::string> names;
    const auto folder = existingKey(path);
    if (!folder) {
        return names;
    }
    std::error_code error;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        if (it->symlink_status(error).type() != fs::file_type::directory) {
            continue;
        }
        if (auto name = registry::unescapeKeyName(it->path().filename().string())) {
            names.push_back(std::move(*name));
        }
    }
    // Directory iteration has no defined order, so sorting gives callers the same order each time.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace notar2::com
