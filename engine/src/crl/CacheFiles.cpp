/*
 * Derives a cache file name from a URL and reads or writes whole files through POSIX descriptors.
 * Both sides of the cache use lastURLSegment, so a list is read back under the name it was stored
 * with.
 */
#include "crl/CacheFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace notar2 {
std::string lastURLSegment(const std::string& url) {
    // A text ending in "/" gives an empty segment, which isPlainFileName then rejects.
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool isPlainFileName(const std::string& segment) {
    return !segment.empty() && segment != "." && segment != ".." &&
           segment.find_first_of("/\\:") == std::string::npos;
}

std::optional<std::vector<unsigned char>> readWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    unsigned char piece[1024];
    for (;;) {
        const ssize_t n = read(fd, piece, sizeof piece);
        // A signal may interrupt the call before any data arrive; that is no failure, so the read
        // is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), piece, piece + n);
    }
    close(fd);
    return bytes;
}

bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    // One write may take only part of the data: if 1000 of 3000 bytes go out, the next call offers
    // the remaining 2000.
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            close(fd);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // An error of an earlier write may show up only on closing, so this result counts too.
    return close(fd) == 0;
}

}  // namespace notar2
