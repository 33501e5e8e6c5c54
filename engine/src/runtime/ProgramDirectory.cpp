#include "runtime/ProgramDirectory.h"

#include <filesystem>
#include <system_error>

namespace notar2 {

std::string getProgramDirectory() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) {
        path.erase(slash + 1);
    }
    return path;
}

}  // namespace notar2
