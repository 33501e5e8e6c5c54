/*
 * Puts a whole document on standard output, into an existing device or pipe, or into a regular
 * file, depending on the path and what stat finds there. For a regular or new file the content
 * goes to a temporary sibling, which gets its mode, is synced and closed, and only then is renamed
 * over the path.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace notar2::cli {
namespace {

bool writeAll(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        // A signal that came before any byte was written is no failure. A short write only
        // advances done: 4096 of 10000 bytes leaves 5904 for the next pass.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The mode a new file gets from the process's umask.
mode_t newFileMode() {
    // umask can only be read by setting it, so the old value is put back at once; 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeInPlace(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, content);
    return ::close(fd) == 0 && written;
}

}  // namespace

bool writeOutputFile(const std::string& path, std::string_view content) {
    if (path.empty() || path == "-") {
        return std::fwrite(content.data(), 1, content.size(), stdout) == content.size() &&
               std::fflush(stdout) == 0;
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return writeInPlace(path, content);
    }
    // A sibling shares the destination's directory, since rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates the file as 0600, so the mode has to be set explicitly.
    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace notar2::cli
