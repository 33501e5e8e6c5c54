#include "runtime/PolledFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "runtime/Progress.h"

namespace notar2 {
namespace {

// How long one wait for bytes lasts before the caller hears that the request still waits.
constexpr int kWaitSliceMs = 100;

}  // namespace

PolledFile::PolledFile(const std::string& fileName) : name_(fileName) {
    // Without O_NONBLOCK, opening a named pipe waits for its writer where nothing can stop it.
    descriptor_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor_ < 0) {
        throw std::runtime_error("Cannot open " + fileName + ": " + std::strerror(errno));
    }
}

PolledFile::~PolledFile() { ::close(descriptor_); }

std::size_t PolledFile::read(void* to, std::size_t size) {
    Progress* const progress = Progress::current();
    for (;;) {
        if (progress != nullptr && progress->cancelled()) {
            return 0;
        }
        // A pipe reports neither bytes nor its end before a writer has opened it; a read then
        // would take the missing writer for the end.
        pollfd ready{descriptor_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, progress != nullptr ? kWaitSliceMs : -1);
        if (polled < 0 && errno != EINTR) {
            throw std::runtime_error("Cannot read " + name_ + ": " + std::strerror(errno));
        }
        if (polled <= 0) {
            if (progress != nullptr && !progress->tick()) {
                return 0;
            }
            continue;
        }
        const ssize_t count = ::read(descriptor_, to, size);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("Cannot read " + name_ + ": " + std::strerror(errno));
        }
    }
}

bool PolledFile::wanted(const std::string& fileName) {
    struct stat status {};
    return Progress::current() != nullptr && ::stat(fileName.c_str(), &status) == 0 &&
           !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace notar2
