#include "SignatureAlgorithms.h"

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace notar2::cli {
namespace {

using xercesc::XMLString;

constexpr char16_t kDsigNamespace[] = u"http://www.w3.org/2000/09/xmldsig#";
// As generous as the engine's own parser, and a quick end to documents built to explode.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// Namespaces whose algorithm URIs are the namespace followed by the algorithm's name.
constexpr const char* kAlgorithmNamespaces[] = {
    "http://www.w3.org/2000/09/xmldsig#",
    "http://www.w3.org/2001/04/xmldsig-more#",
    "http://www.w3.org/2001/04/xmlenc#",
    "http://www.w3.org/2009/xmldsig11#",
};

std::string utf8(const XMLCh* text) {
    if (text == nullptr) {
        return std::string();
    }
    xercesc::TranscodeToStr narrow(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(narrow.str()), narrow.length());
}

// The file as the parser reads it: opened by its name as given, whatever the locale.
class FileStream final : public xercesc::BinInputStream {
  public:
    explicit FileStream(std::FILE* file) : file_(file) {}
    ~FileStream() override { std::fclose(file_); }

    XMLFilePos curPos() const override { return position_; }
    XMLSize_t readBytes(XMLByte* buffer, XMLSize_t size) override {
        const std::size_t read = std::fread(buffer, 1, size, file_);
        position_ += read;
        return read;
    }
    const XMLCh* getContentType() const override { return nullptr; }

  private:
    std::FILE* file_;
    XMLFilePos position_ = 0;
};

class FileSource final : public xercesc::InputSource {
  public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}

    xercesc::BinInputStream* makeStream() const override {
        std::FILE* file = std::fopen(path_.c_str(), "rb");
        return file != nullptr ? new FileStream(file) : nullptr;
    }

  private:
    std::string path_;
};

// Follows the elements down to the first signature's ds:SignedInfo and notes the algorithms
// of its children; done when that ds:SignedInfo, or the signature without one, ends.
class AlgorithmHandler final : public xercesc::DefaultHandler {
  public:
    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh*,
                      const xercesc::Attributes& attributes) override {
        ++depth_;
        if (done_ || !XMLString::equals(uri, kDsigNamespace)) {
            return;
        }
        if (signatureDepth_ == 0) {
            if (XMLString::equals(localName, u"Signature")) {
                signatureDepth_ = depth_;
            }
            return;
        }
        const long level = depth_ - signatureDepth_;
        if (level == 1 && XMLString::equals(localName, u"SignedInfo")) {
            inSignedInfo_ = true;
        } else if (inSignedInfo_ && level == 2 &&
                   XMLString::equals(localName, u"SignatureMethod")) {
            found_.signatureMethod = utf8(attributes.getValue(u"Algorithm"));
        } else if (inSignedInfo_ && level == 2 && XMLString::equals(localName, u"Reference")) {
            inReference_ = true;
            found_.digestMethods.emplace_back();
        } else if (inReference_ && level == 3 && XMLString::equals(localName, u"DigestMethod")) {
            found_.digestMethods.back() = utf8(attributes.getValue(u"Algorithm"));
        }
    }

    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override {
        if (!done_ && signatureDepth_ != 0) {
            const long level = depth_ - signatureDepth_;
            if (level == 2) {
                inReference_ = false;
            } else if (level == 1 && inSignedInfo_) {
                complete_ = true;
                done_ = true;
            } else if (level == 0) {
                done_ = true;
            }
        }
        --depth_;
    }

    void error(const xercesc::SAXParseException& problem) override { throw problem; }
    void fatalError(const xercesc::SAXParseException& problem) override { throw problem; }

    bool done() const { return done_; }
    std::optional<SignatureAlgorithms> result() const {
        return complete_ ? std::optional<SignatureAlgorithms>(found_) : std::nullopt;
    }

  private:
    long depth_ = 0;
    long signatureDepth_ = 0;  // 0 until the first signature starts
    bool inSignedInfo_ = false;
    bool inReference_ = false;
    bool complete_ = false;
    bool done_ = false;
    SignatureAlgorithms found_;
};

std::optional<SignatureAlgorithms> scan(const std::string& path) {
    xercesc::SecurityManager limits;
    limits.setEntityExpansionLimit(kEntityExpansionLimit);
    const std::unique_ptr<xercesc::SAX2XMLReader> reader(
        xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &limits);
    AlgorithmHandler handler;
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);

    // Parsed piece by piece, so that an enveloping signature of a large file is read only up
    // to its ds:SignedInfo.
    const FileSource source(path);
    xercesc::XMLPScanToken token;
    if (reader->parseFirst(source, token)) {
        while (!handler.done() && reader->parseNext(token)) {
        }
    }
    reader->parseReset(token);
    return handler.result();
}

}  // namespace

std::optional<SignatureAlgorithms> readSignatureAlgorithms(const std::string& path) {
    // A pipe can be read once only, and that read is the engine's.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    // Xerces is started for this one read and stopped again before the engine starts its
    // own; every exception, which holds Xerces memory, is gone before it stops.
    try {
        xercesc::XMLPlatformUtils::Initialize();
    } catch (...) {
        return std::nullopt;
    }
    std::optional<SignatureAlgorithms> found;
    try {
        found = scan(path);
    } catch (...) {
        // Whatever is wrong with the document, the engine reports it; the report is left out.
    }
    xercesc::XMLPlatformUtils::Terminate();
    return found;
}

std::string shortAlgorithmName(const std::string& uri) {
    for (const std::string space : kAlgorithmNamespaces) {
        if (uri.size() > space.size() && uri.compare(0, space.size(), space) == 0) {
            return uri.substr(space.size());
        }
    }
    return uri;
}

bool isWeakAlgorithm(const std::string& shortName) {
    for (const std::string weak : {"sha1", "md5"}) {
        if (shortName == weak || (shortName.size() > weak.size() + 1 &&
                                  shortName.compare(shortName.size() - weak.size() - 1,
                                                    std::string::npos, "-" + weak) == 0)) {
            return true;
        }
    }
    return false;
}

}  // namespace notar2::cli
