// Downloading a revocation list into its cache file.
#pragma once

#include <string>

namespace notar2 {

// A download ends after at most this many reads (the last one empty), so a CRL may be at
// most 500 reads long.
inline constexpr int kMaxDownloadReads = 501;

enum class DownloadResult {
    Stored,      // written to directory + the URL's last segment
    Failed,      // the code is recorded (-39 or -40)
    Unwritable,  // the segment is no plain file name, or the file could not be written
};

DownloadResult downloadFile(const std::string& url, const std::string& directory);

}  // namespace notar2
