// Reading a named pipe, a socket or a device, whose next bytes may be long in coming (a writer
// that pauses).  While nothing comes, the request's progress is reported as it stands about
// ten times a second, so that its caller shows that it waits and can cancel it; a cancel ends
// the reading at once.  Without a progress record the reads simply wait, as reads always did.
#pragma once

#include <cstddef>
#include <string>

namespace notar2 {

class PolledFile {
  public:
    // Opens `fileName` for reading; a named pipe without a writer yet is waited for in read().
    // Throws std::runtime_error when it cannot be opened.
    explicit PolledFile(const std::string& fileName);
    ~PolledFile();
    PolledFile(const PolledFile&) = delete;
    PolledFile& operator=(const PolledFile&) = delete;

    // Up to `size` bytes into `to`; 0 at the end, or once the caller has cancelled.  Throws
    // std::runtime_error on a read error.
    std::size_t read(void* to, std::size_t size);

    // Whether reads of `fileName` are to go through a PolledFile: it exists and is no regular
    // file, and the request reports its progress.
    static bool wanted(const std::string& fileName);

  private:
    std::string name_;
    int descriptor_ = -1;
};

}  // namespace notar2
