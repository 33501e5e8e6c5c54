/*
 * Finds folders by asking the system where the running executable and this library lie, then picks
 * one that can be written. Lookups that fail yield an empty string instead of throwing, and the
 * writability test turns an empty folder into the cache fallback.
 */
#include "runtime/ProgramDirectory.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace notar2 {
namespace {

std::string directoryOf(std::string path) {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) {
        // Keeps the slash: "/opt/app/host" becomes "/opt/app/".
        path.erase(slash + 1);
    }
    return path;
}

bool writableDirectory(const std::string& directory) {
    struct stat info {};
    return !directory.empty() && stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(directory.c_str(), W_OK) == 0;
}

std::string userCacheDirectory() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // An XDG_CACHE_HOME that is set but empty counts as unset.
    std::string base = cache != nullptr && *cache != '\0' ? cache : "";
    if (base.empty()) {
        base = std::string(home != nullptr ? home : "") + "/.cache";
    }
    const std::string directory = base + "/notar2/";
    // A failed creation is not reported; the path is returned anyway, and the later write fails
    // instead.
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    // Also narrows a folder that already existed.
    chmod(directory.c_str(), 0700);
    return directory;
}

}  // namespace

std::string getProgramDirectory() {
    std::error_code error;
    return directoryOf(std::filesystem::read_symlink("/proc/self/exe", error).string());
}

std::string getProgramFilesDirectory() { return programFilesDirectoryFor(getProgramDirectory()); }

// An installed program's folder is not writable for a normal user; without this fallback
// every download and every certificate display would fail there.
std::string programFilesDirectoryFor(const std::string& programDirectory) {
    return writableDirectory(programDirectory) ? programDirectory : userCacheDirectory();
}

std::string getEngineDirectory() {
    Dl_info info{};
    // The address of a function defined here makes dladdr name the object file that contains it.
    if (dladdr(reinterpret_cast<void*>(&getEngineDirectory), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    return path.find('/') == std::string::npos ? std::string() : directoryOf(path);
}

}  // namespace notar2
