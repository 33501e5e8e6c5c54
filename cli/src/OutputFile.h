// Writing a produced document to its destination without ever losing what was there: a
// regular file is written beside the destination and renamed over it only when complete.
#pragma once

#include <string>
#include <string_view>

namespace notar2::cli {

// Writes `content` to `path` ("" or "-" for standard output).  False when it could not be
// written whole; an existing destination is then left as it was.  Destinations that are no
// regular file (a device, a pipe) are written in place.
bool writeOutputFile(const std::string& path, std::string_view content);

}  // namespace notar2::cli
