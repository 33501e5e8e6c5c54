/*
 * Tells URLs from local file names and joins both into one ";"-separated text, leaving URLs
 * untouched and making local paths absolute.
 */
#include "RequestText.h"

#include <filesystem>

namespace notar2::cli {

bool isUrl(const std::string& name) {
    return name.rfind("http://", 0) == 0 || name.rfind("ftp://", 0) == 0;
}

std::optional<std::string> fileList(const std::vector<std::string>& names, std::string& error) {
    std::string list;
    for (const std::string& name : names) {
        // A ";" inside a name would read as two names in the joined list.
        if (name.find(';') != std::string::npos) {
            error = "a file name cannot contain ';': " + name;
            return std::nullopt;
        }
        std::error_code ignored;
        const std::string path =
            isUrl(name) ? name
                        : std::filesystem::absolute(name, ignored).lexically_normal().string();
        // Names "a" and "b" in /data give "/data/a;/data/b".
        list += list.empty() ? path : ";" + path;
    }
    return list;
}

}  // namespace notar2::cli
