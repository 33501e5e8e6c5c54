/*
 * Copies a document that cannot be read twice into a temporary file, and hands out that file's
 * name in place of the original. The constructor does the whole copy before it returns. A URL, a
 * regular file, a folder or a name that stat() cannot find keeps its own name and leaves copy_
 * empty. The destructor removes the copy, so the object must outlive whoever reads name().
 */
#include "verify/SpooledDocument.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "runtime/PolledFile.h"

namespace notar2 {
namespace {

bool isSpooled(const std::string& fileName) {
    if (fileName.find("://") != std::string::npos) {
        return false;  // fetched, not a local file
    }
    struct stat status {};
    return ::stat(fileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

}  // namespace

SpooledDocument::SpooledDocument(const std::string& fileName) : name_(fileName) {
    if (!isSpooled(fileName)) {
        return;
    }
    std::string pattern = temporaryFolder() + "/notar2-document-XXXXXX";
    // mkstemp() writes the chosen name over the X's, so pattern holds the real path afterwards.
    const int out = ::mkstemp(pattern.data());  // created 0600: the document is nobody else's
    if (out < 0) {
        throw std::runtime_error("Cannot keep a copy of " + fileName + ": " + std::strerror(errno));
    }
    copy_ = pattern;
    name_ = pattern;
    // A constructor that throws gets no destructor call, so the handler must close and remove the
    // file itself.
    try {
        PolledFile in(fileName);
        std::vector<char> block(1 << 16);
        for (std::size_t got; (got = in.read(block.data(), block.size())) > 0;) {
            for (std::size_t written = 0; written < got;) {
                const ssize_t now = ::write(out, block.data() + written, got - written);
                if (now < 0 && errno != EINTR) {
                    throw std::runtime_error("Cannot keep a copy of " + fileName + ": " +
                                             std::strerror(errno));
                }
                // A short write advances by what was taken; an interrupted one adds 0 and is tried
                // again.
                written += now > 0 ? static_cast<std::size_t>(now) : 0;
            }
        }
    } catch (...) {
        ::close(out);
        ::unlink(copy_.c_str());
        throw;
    }
    ::close(out);
}

SpooledDocument::~SpooledDocument() {
    if (!copy_.empty()) {
        ::unlink(copy_.c_str());
    }
}

}  // namespace notar2
