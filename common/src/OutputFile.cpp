#include "notar2/OutputFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace notar2 {
namespace {

// Pieces of a large document are handed to the disk as they are written, so that the final
// fsync waits for the last few only instead of the whole file.
constexpr std::size_t kWritePiece = 8 << 20;

// 0, or the errno of the write that failed.  A file size limit makes write() stop short
// first and fail only on the next call, so nothing short of the whole counts.
int writeAll(int fd, std::string_view content, const std::function<bool(std::size_t)>& cancelled) {
    std::size_t done = 0;
    std::size_t handedOver = 0;  // bytes whose writing out to disk has been started
    while (done < content.size()) {
        if (cancelled && cancelled(done)) {
            return ECANCELED;
        }
        const std::size_t piece = std::min(content.size() - done, kWritePiece);
        const ssize_t written = ::write(fd, content.data() + done, piece);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(written);
        if (done - handedOver >= kWritePiece) {
            // Only a start: not every file can (a pipe, a device), and fsync still decides.
            ::sync_file_range(fd, static_cast<off_t>(handedOver),
                              static_cast<off_t>(done - handedOver), SYNC_FILE_RANGE_WRITE);
            handedOver = done;
        }
    }
    return 0;
}

// The mode a new file gets from the process's umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int writeInPlace(const std::string& path, std::string_view content,
                 const std::function<bool(std::size_t)>& cancelled) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = writeAll(fd, content, cancelled);
    const int closeError = ::close(fd) == 0 ? 0 : errno;
    return error != 0 ? error : closeError;
}

// The folder does not let a file be made in it.
bool folderRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

int writeOutputFile(const std::string& path, std::string_view content, LockedFolder whenLocked,
                    const std::function<bool(std::size_t)>& cancelled) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return S_ISDIR(existing.st_mode) ? EISDIR : writeInPlace(path, content, cancelled);
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        return exists && folderRefused(error) && whenLocked == LockedFolder::WriteInPlace
                   ? writeInPlace(path, content, cancelled)
                   : error;
    }
    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
    int error = ::fchmod(fd, mode) == 0 ? writeAll(fd, content, cancelled) : errno;
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // The last moment at which the destination can still be left as it was.
    if (error == 0 && cancelled && cancelled(content.size())) {
        error = ECANCELED;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

}  // namespace notar2
