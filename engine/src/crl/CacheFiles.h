// The CRL cache files: the last CRL downloaded from a URL, kept under the URL's last segment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace notar2 {

// The text after the last "/" (the whole text when there is none).
std::string lastURLSegment(const std::string& url);

// True when `segment` can serve as a file name: not empty, ".", "..", and without "/", "\"
// or ":".
bool isPlainFileName(const std::string& segment);

std::optional<std::vector<unsigned char>> readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace notar2
