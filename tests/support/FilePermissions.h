// Tests run as root on CI machines, and root reads and writes files whatever their modes say.
// These take that override away, so that a mode-000 file or a read-only folder stops a test
// exactly as it would stop any other user.  Where the override was never there, they change
// nothing.
#pragma once

#include <string>
#include <vector>

namespace notar2::test {

// For its lifetime the calling thread, and every thread it starts meanwhile, obeys file
// modes.  Capabilities belong to a thread, so the rest of the process is untouched.
class FileModesEnforced {
  public:
    FileModesEnforced();
    ~FileModesEnforced();
    FileModesEnforced(const FileModesEnforced&) = delete;
    FileModesEnforced& operator=(const FileModesEnforced&) = delete;

  private:
    bool dropped_ = false;
};

// `argv` run so that the program obeys file modes (through setpriv when the override is
// there to drop).
std::vector<std::string> withFileModesEnforced(std::vector<std::string> argv);

}  // namespace notar2::test
