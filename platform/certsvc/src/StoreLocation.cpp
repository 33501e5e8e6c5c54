/*
 * Works out which folder a named store lives in and creates it. storeFolder accepts three exact
 * names, appends the name to storeRoot and has each missing folder made before it returns the
 * path. The root comes from NOTAR2_STORE_DIR, else from XDG_DATA_HOME, else from the home
 * directory.
 */
#include "StoreLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace notar2::certsvc {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::filesystem::path homeDirectory() {
    std::string home = environment("HOME");
    if (home.empty()) {
        // The user database stands in when HOME is unset or empty.
        if (const passwd* entry = getpwuid(getuid())) {
            home = entry->pw_dir;
        }
    }
    return home;
}

// Like `mkdir -p` with mode 0700 for every folder it makes: stores hold private keys.
bool makePrivateDirectories(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // EEXIST covers the parents already there, whose mode stays as it is.
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // Catches a plain file in the folder's place, which mkdir also reports as EEXIST.
    return std::filesystem::is_directory(folder);
}

}  // namespace

std::filesystem::path storeRoot() {
    const std::string configured = environment("NOTAR2_STORE_DIR");
    if (!configured.empty()) {
        return configured;
    }
    std::string data = environment("XDG_DATA_HOME");
    const std::filesystem::path base =
        data.empty() ? homeDirectory() / ".local/share" : std::filesystem::path(data);
    return base / "notar2" / "store";
}

std::optional<std::filesystem::path> storeFolder(const std::string& storeName) {
    if (storeName != "MY" && storeName != "CA" && storeName != "ROOT") {
        return std::nullopt;
    }
    const auto folder = storeRoot() / storeName;
    if (!makePrivateDirectories(folder)) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace notar2::certsvc
