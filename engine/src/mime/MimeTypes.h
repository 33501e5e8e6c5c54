// MIME types of the files that enveloping signatures carry, found by file extension.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace notar2 {

struct MimeEntry {
    std::string_view extension;  // lower case, without the dot
    std::string_view type;
};

inline constexpr std::size_t kMimeTableSize = 160;

// The table, in ascending byte order of the extension, each extension once.
const std::array<MimeEntry, kMimeTableSize>& mimeTable();

// The text after the last "." of `name`, or `name` itself when it has no ".".  The whole name
// counts, folders included.
std::string getFileExtension(std::string_view name);

// The MIME type for the extension of `fileName` (compared in lower case), or "Unknown".
std::string getMimeType(std::string_view fileName);

}  // namespace notar2
