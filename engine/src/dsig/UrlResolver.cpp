#include "dsig/UrlResolver.h"

#include <xercesc/util/BinInputStream.hpp>
#include <xsec/framework/XSECException.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "net/HttpClient.h"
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

bool isNetworkUrl(const std::string& url) {
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return url.find("://") != std::string::npos &&
           (scheme == "http" || scheme == "https" || scheme == "ftp");
}

}  // namespace

xercesc::BinInputStream* UrlResolver::resolveURI(const XMLCh* uri) {
    const std::string url = toUtf8(uri);
    if (!isNetworkUrl(url)) {
        return XSECURIResolverXerces::resolveURI(uri);
    }
    std::vector<unsigned char> body;
    const FetchStatus status = fetchUrl(
        url,
        [&](const unsigned char* data, std::size_t length) {
            body.insert(body.end(), data, data + length);
            return body.size() <= kMaxResourceBytes;
        },
        FetchPolicy{"http,https,ftp"});
    if (status != FetchStatus::Complete) {
        const std::string message = "Could not read the resource " + url;
        throw XSECException(XSECException::ErrorOpeningURI, XmlText(message).get());
    }
    return new ByteStream(std::move(body));
}

XSECURIResolver* UrlResolver::clone() { return new UrlResolver(); }

}  // namespace notar2
