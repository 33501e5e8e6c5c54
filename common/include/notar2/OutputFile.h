// Writing a produced document to its destination without ever losing what was there: a
// regular file is written beside the destination and renamed over it only when complete.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace notar2 {

enum class LockedFolder {
    Fail,          // a destination whose folder cannot be written to is not written
    WriteInPlace,  // ... is overwritten in place when the file itself may be written
};

// Writes `content` to the file `path`.  Returns 0 when it was written whole, otherwise the
// errno of the step that failed; an existing destination is then left as it was (except
// after a failed in-place write).  Destinations that are no regular file (a device, a pipe)
// are written in place: a file put in their stead would remove them.
//
// `cancelled`, when given, is asked with the bytes written so far before each piece of the
// write, and with the whole size before the rename, so that it can also show how far the write
// is.  Once it answers true the write stops, the temporary is removed and ECANCELED comes back,
// with the destination as it was (a destination written in place is then cut short).
int writeOutputFile(const std::string& path, std::string_view content,
                    LockedFolder lockedFolder = LockedFolder::Fail,
                    const std::function<bool(std::size_t written)>& cancelled = {});

}  // namespace notar2
