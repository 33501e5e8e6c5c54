/*
 * Runs a streaming Xerces parse over one file and feeds its events to a handler, stopping between
 * two pieces of the parse once the handler is done. scanDocument() checks the path, starts Xerces,
 * lets scan() build the reader and pull the pieces, and stops Xerces again. Several handlers are
 * served by wrapping them in one that passes events on, so both forms share the same read. A parse
 * error is thrown out of the handler and swallowed in scanDocument(), which leaves the handlers
 * with what they had gathered by then.
 */
#include "notar2/DocumentScan.h"

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace notar2 {
namespace {

// As generous as the engine's own parser, and a quick end to documents built to explode.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// The file as the parser reads it: opened by its name as given, whatever the locale.
class FileStream final : public xercesc::BinInputStream {
  public:
    // Takes over an open file and closes it on destruction. The pointer must not be null, which
    // makeStream() makes sure of.
    explicit FileStream(std::FILE* file) : file_(file) {}
    ~FileStream() override { std::fclose(file_); }

    XMLFilePos curPos() const override { return position_; }
    // Zero tells the parser that the input has ended, so a read error looks like the end of the
    // file and the document then counts as cut short.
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

    // The parser owns the returned stream and deletes it, which closes the file. The file is
    // opened only here, when the parser asks for it.
    xercesc::BinInputStream* makeStream() const override {
        std::FILE* file = std::fopen(path_.c_str(), "rb");
        return file != nullptr ? new FileStream(file) : nullptr;
    }

  private:
    std::string path_;
};

// Hands each event to the handlers that are not yet done.
class HandlerFanOut final : public ScanHandler {
  public:
    // Copies the pointers but not the handlers, which the caller must keep alive during the read.
    // Errors are not passed on: the inherited error() and fatalError() throw and so end the read
    // for all.
    explicit HandlerFanOut(std::initializer_list<ScanHandler*> handlers) : handlers_(handlers) {}

    // With an empty list this is true from the start.
    bool done() const override {
        for (const ScanHandler* handler : handlers_) {
            if (!handler->done()) {
                return false;
            }
        }
        return true;
    }

    void setDocumentLocator(const xercesc::Locator* const locator) override {
        forEach([&](ScanHandler& h) { h.setDocumentLocator(locator); });
    }
    void startDocument() override {
        forEach([](ScanHandler& h) { h.startDocument(); });
    }
    void endDocument() override {
        forEach([](ScanHandler& h) { h.endDocument(); });
    }
    void startPrefixMapping(const XMLCh* const prefix, const XMLCh* const uri) override {
        forEach([&](ScanHandler& h) { h.startPrefixMapping(prefix, uri); });
    }
    void endPrefixMapping(const XMLCh* const prefix) override {
        forEach([&](ScanHandler& h) { h.endPrefixMapping(prefix); });
    }
    void startElement(const XMLCh* const uri, const XMLCh* const localName,
                      const XMLCh* const qName, const xercesc::Attributes& attributes) override {
        forEach([&](ScanHandler& h) { h.startElement(uri, localName, qName, attributes); });
    }
    void endElement(const XMLCh* const uri, const XMLCh* const localName,
                    const XMLCh* const qName) override {
        forEach([&](ScanHandler& h) { h.endElement(uri, localName, qName); });
    }
    void characters(const XMLCh* const chars, const XMLSize_t length) override {
        forEach([&](ScanHandler& h) { h.characters(chars, length); });
    }
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override {
        forEach([&](ScanHandler& h) { h.ignorableWhitespace(chars, length); });
    }
    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override {
        forEach([&](ScanHandler& h) { h.processingInstruction(target, data); });
    }
    void skippedEntity(const XMLCh* const name) override {
        forEach([&](ScanHandler& h) { h.skippedEntity(name); });
    }

  private:
    template <typename Event>
    void forEach(const Event& event) {
        for (ScanHandler* handler : handlers_) {
            // Asked anew before each event, so a handler that becomes done in a startElement does
            // not get the matching endElement, while the others still do.
            if (!handler->done()) {
                event(*handler);
            }
        }
    }

    std::vector<ScanHandler*> handlers_;
};

void scan(const std::string& path, ScanHandler& handler) {
    // Declared before the reader so that it is destroyed after it: the reader keeps only the
    // pointer given to setProperty().
    xercesc::SecurityManager limits;
    limits.setEntityExpansionLimit(kEntityExpansionLimit);
    const std::unique_ptr<xercesc::SAX2XMLReader> reader(
        xercesc::XMLReaderFactory::createXMLReader());
    // Without namespace processing the handlers could not rely on the uri and localName of an
    // element.
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    // Keeps the parser from opening the files or addresses that a document's external entities
    // name.
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &limits);
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);

    // Parsed piece by piece, so that the scan stops where the handler is done.
    const FileSource source(path);
    xercesc::XMLPScanToken token;
    if (reader->parseFirst(source, token)) {
        // One piece can bring more than one event, so a handler scanned on its own may still be
        // called after it is done; HandlerFanOut holds such events back.
        while (!handler.done() && reader->parseNext(token)) {
        }
    }
    // Lets go of the source when the loop stopped before the document's end.
    reader->parseReset(token);
}

}  // namespace

bool scanDocument(const std::string& path, ScanHandler& handler) {
    std::error_code error;
    // With the error_code form a missing or unreadable path gives false instead of an exception.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    try {
        xercesc::XMLPlatformUtils::Initialize();
    } catch (...) {
        // A failed start is not paired with Terminate().
        return false;
    }
    // Every exception, which holds Xerces memory, is gone before Xerces stops.
    try {
        // A function of its own, so that the reader, the token and the limits are destroyed before
        // Terminate() takes away the memory manager they use.
        scan(path, handler);
    } catch (...) {
    }
    xercesc::XMLPlatformUtils::Terminate();
    // Also true when the scan ended in an exception: what was found has to be asked of the
    // handler.
    return true;
}

bool scanDocument(const std::string& path, std::initializer_list<ScanHandler*> handlers) {
    HandlerFanOut fanOut(handlers);
    return scanDocument(path, fanOut);
}

}  // namespace notar2
