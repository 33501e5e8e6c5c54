#include "FuzzInput.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace notar2::fuzz {

const std::string& scratchFolder() {
    // Never destroyed, so the exit handler that removes it can still read it.
    static const std::string& folder = *new std::string([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "notar2-fuzz-XXXXXX");
        const char* made = mkdtemp(pattern.data());
        std::string path = made != nullptr ? made : ".";
        // Everything the engine reads from the environment points into the folder.
        setenv("HOME", path.c_str(), 1);
        setenv("NOTAR2_STORE_DIR", (path + "/store").c_str(), 1);
        setenv("NOTAR2_REGISTRY", (path + "/registry").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path + "/cache").c_str(), 1);
        setenv("NOTAR2_UI", "none", 1);
        // Whatever address an input names, a download goes to a closed local port and fails
        // at once: no name look-ups, no traffic, no waiting.
        for (const char* proxy : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy"}) {
            setenv(proxy, "http://127.0.0.1:9", 1);
        }
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return path;
    }());
    return folder;
}

std::string writeScratchFile(const std::string& name, const std::string& content) {
    const std::string path = scratchFolder() + "/" + name;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
    return path;
}

}  // namespace notar2::fuzz
