/*
 * Opens the resource a signature reference names and returns it as a stream. Network URLs are
 * fetched whole into memory and served from there. Other names are checked against the allowed
 * folder, if there is one, then opened as a polled file or by the library's resolver, and wrapped
 * to count progress when a request is being followed. A refusal of a name or a failed fetch is
 * thrown as the library's exception.
 */
#include "dsig/UrlResolver.h"

#include <xercesc/util/BinInputStream.hpp>
#include <xsec/framework/XSECException.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/HttpClient.h"
#include "runtime/PolledFile.h"
#include "runtime/Progress.h"
#include "xml/PolledInput.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

// A resource larger than this is refused rather than held in memory.
constexpr std::size_t kMaxResourceBytes = std::size_t(1) << 30;

class ByteStream final : public xercesc::BinInputStream {
  public:
    explicit ByteStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    XMLFilePos curPos() const override { return position_; }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
        // position_ never passes the size, so the subtraction cannot wrap. Ten bytes read four at
        // a time come as 4, 4, 2 and then 0, which marks the end.
        const std::size_t count = std::min<std::size_t>(maxToRead, bytes_.size() - position_);
        std::memcpy(toFill, bytes_.data() + position_, count);
        position_ += count;
        return count;
    }
    const XMLCh* getContentType() const override { return nullptr; }

  private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

// A local resource read for a digest, counted as the request's progress.  Once the caller
// cancels it ends early: the digest is thrown away with the request.
class CountedStream final : public xercesc::BinInputStream {
  public:
    // Takes ownership of the stream, but only refers to the progress, which must outlive this
    // object.
    CountedStream(xercesc::BinInputStream* stream, Progress& progress)
        : stream_(stream), progress_(progress) {}

    XMLFilePos curPos() const override { return stream_->curPos(); }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
        if (progress_.cancelled()) {
            return 0;
        }
        const XMLSize_t count = stream_->readBytes(toFill, maxToRead);
        // When the cancel shows only here, the bytes just read are withheld and the reader sees
        // the end of the stream.
        return progress_.advance(count) ? count : 0;
    }
    const XMLCh* getContentType() const override { return stream_->getContentType(); }

  private:
    std::unique_ptr<xercesc::BinInputStream> stream_;
    Progress& progress_;
};

bool isNetworkUrl(const std::string& url) {
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return url.find("://") != std::string::npos &&
           (scheme == "http" || scheme == "https" || scheme == "ftp");
}

std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hexadecimal digits after it is kept as it stands. Text is
        // decoded once only: "%2541" becomes "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The local path a file reference names: "file:///p" or "file:/p" gives "/p", a plain path
// is taken as it is, and a relative one starts from `folder`.
std::filesystem::path localPath(const std::string& reference, const std::string& folder) {
    // The query and fragment are cut off before decoding, so an encoded "#" stays in the name:
    // "a%23b#c" gives "a#b".
    std::string path = percentDecoded(reference.substr(0, reference.find_first_of("?#")));
    if (path.rfind("file:", 0) == 0) {
        path.erase(0, 5);
        if (path.rfind("//", 0) == 0) {
            path.erase(0, 2);  // an authority other than none (a host) makes a relative path
        }
    }
    return path.empty() || path[0] != '/' ? std::filesystem::path(folder) / path
                                          : std::filesystem::path(path);
}

bool isWithin(const std::filesystem::path& path, const std::string& folder) {
    std::error_code error;
    // Links and ".." steps are resolved before comparing; the weak form also takes a path whose
    // last parts do not exist.
    const auto target = std::filesystem::weakly_canonical(path, error);
    const auto root = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    // Comparing by path components matters: below "/a/b", the path "/a/b/c" gives "c" and is
    // accepted, while "/a/bc" gives "../bc" and is refused, though it begins with the same
    // characters.
    const auto relative = target.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

[[noreturn]] void refuse(const std::string& message) {
    throw XSECException(XSECException::ErrorOpeningURI, XmlText(message).get());
}

}  // namespace

std::string referenceFolder(const std::string& documentName) {
    if (documentName.find("://") != std::string::npos && documentName.rfind("file://", 0) != 0) {
        return "/nonexistent";  // a remote document names no local files
    }
    std::error_code error;
    // A relative name is taken from the current directory: "docs/a.xml" read in "/home" gives
    // "/home/docs".
    return std::filesystem::absolute(documentName, error).parent_path().string();
}

UrlResolver::UrlResolver(std::string allowedFolder) : allowedFolder_(std::move(allowedFolder)) {
    if (!allowedFolder_.empty()) {
        // The closing slash makes relative references resolve inside the folder; without it the
        // folder's own name would be replaced.
        setBaseURI(XmlText("file://" + allowedFolder_ + "/"));
    }
}

xercesc::BinInputStream* UrlResolver::resolveURI(const XMLCh* uri) {
    const std::string url = toUtf8(uri);
    if (!isNetworkUrl(url)) {
        if (!allowedFolder_.empty() && !isWithin(localPath(url, allowedFolder_), allowedFolder_)) {
            refuse("The reference " + url + " names a file outside the document's folder");
        }
        Progress* progress = Progress::current();
        const std::filesystem::path path = localPath(url, allowedFolder_);
        xercesc::BinInputStream* stream = PolledFile::wanted(path)
                                              ? new PolledStream(path)
                                              : XSECURIResolverXerces::resolveURI(uri);
        // A null stream is passed on as it is, since CountedStream calls its stream without
        // testing it.
        return progress != nullptr && stream != nullptr ? new CountedStream(stream, *progress)
                                                        : stream;
    }
    std::vector<unsigned char> body;
    const FetchStatus status = fetchUrl(
        url,
        [&](const unsigned char* data, std::size_t length) {
            body.insert(body.end(), data, data + length);
            // The size is tested after the piece is added, so a body of exactly 1073741824 bytes
            // is still accepted.
            return body.size() <= kMaxResourceBytes;
        },
        FetchPolicy{"http,https,ftp"});
    if (status != FetchStatus::Complete) {
        refuse("Could not read the resource " + url);
    }
    return new ByteStream(std::move(body));
}

// The copy must carry the folder, or the limit on local files would be lost with it; the
// constructor sets the base URI again.
XSECURIResolver* UrlResolver::clone() { return new UrlResolver(allowedFolder_); }

}  // namespace notar2
