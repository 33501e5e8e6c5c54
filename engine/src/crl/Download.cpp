#include "crl/Download.h"

#include <vector>

#include "codes/ResultCodes.h"
#include "crl/CacheFiles.h"
#include "net/HttpClient.h"
#include "runtime/LastError.h"

namespace notar2 {

DownloadResult downloadFile(const std::string& url, const std::string& directory) {
    // Nothing is fetched that could not be stored under a plain name in the cache folder.
    const std::string segment = lastURLSegment(url);
    if (!isPlainFileName(segment)) {
        return DownloadResult::Unwritable;
    }

    std::vector<unsigned char> body;
    int reads = 0;
    const FetchStatus status = fetchUrl(url, [&](const unsigned char* data, std::size_t length) {
        body.insert(body.end(), data, data + length);
        return ++reads <= kMaxDownloadReads;
    });
    // The end of the data is one more, empty, read.
    if (status == FetchStatus::Complete && ++reads > kMaxDownloadReads) {
        recordError(kDownloadFailed, "");
        return DownloadResult::Failed;
    }
    switch (status) {
        case FetchStatus::Complete:
            break;
        case FetchStatus::CannotOpen:
            recordError(kNoInternetConnection, "");
            return DownloadResult::Failed;
        case FetchStatus::ReadFailed:
            recordError(kDownloadFailed, "");
            return DownloadResult::Failed;
    }
    return writeWholeFile(directory + segment, body) ? DownloadResult::Stored
                                                     : DownloadResult::Unwritable;
}

}  // namespace notar2
