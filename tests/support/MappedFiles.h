// Whether the process has a file mapped, read off /proc/self/maps: what the dynamic loader
// really holds, whatever dlopen's reference counts say.
#pragma once

#include <fstream>
#include <string>

namespace notar2::test {

// True when a mapped file's path contains `fileName` (e.g. "libxalan-c.so").
inline bool isMapped(const std::string& fileName) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto path = line.find('/');
        if (path != std::string::npos && line.find(fileName, path) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace notar2::test
