/*
 * Appends text to a file in the current directory while a process-wide flag is on. The file is
 * opened and closed on each call, so no descriptor stays open between them.
 */
#include "runtime/Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace notar2 {
namespace {
bool gTraceEnabled = false;
}  // namespace

bool traceSwitchPresent() {
    struct stat info {};
    return stat(kTraceSwitchName, &info) == 0;
}

void setTraceEnabled(bool enabled) { gTraceEnabled = enabled; }

bool traceEnabled() { return gTraceEnabled; }

void writeTrace(std::string_view text) {
    if (!gTraceEnabled) {
        return;
    }
    const int fd = open(kTraceFileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        // An interrupted write has written nothing, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        // A write may take only part of the text; the loop continues after that part.
        data += written;
        left -= static_cast<size_t>(written);
    }
    close(fd);
}

}  // namespace notar2
