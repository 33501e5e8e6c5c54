/*
 * Runs one parse on a Xerces DOM parser and turns the outcome into either a document or a first
 * error with a count. An error handler on the stack is lent to the parser for the length of the
 * parse; afterwards its text and the parser's own count are read. The document stays with the
 * parser that built it.
 */
#include "xml/DocumentParser.h"

#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include "runtime/PolledFile.h"
#include "runtime/Progress.h"
#include "runtime/XmlRuntime.h"
#include "xml/PolledInput.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

class CollectingErrorHandler final : public xercesc::ErrorHandler {
  public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& e) override { collect(e); }
    void fatalError(const xercesc::SAXParseException& e) override { collect(e); }
    void resetErrors() override {}

    std::string first;

  private:
    // Keeps the first error or fatal error, for example "a.xml:3:7: message". It returns instead
    // of throwing, so the parser decides whether to go on, and the count can exceed one.
    void collect(const xercesc::SAXParseException& e) {
        if (!first.empty()) {
            return;
        }
        const std::string where = toUtf8(e.getSystemId());
        first = where.empty()
                    ? toUtf8(e.getMessage())
                    : where + ":" + std::to_string(e.getLineNumber()) + ":" +
                          std::to_string(e.getColumnNumber()) + ": " + toUtf8(e.getMessage());
    }
};

// The handler is the parser's only while this parse runs.  So is the count of byte offsets
// that progress reports need, which costs the scan a little: only a request with a progress
// callback asks for it.
class HandlerScope {
  public:
    HandlerScope(xercesc::XercesDOMParser& parser, xercesc::ErrorHandler& handler)
        : parser_(parser), offsets_(Progress::current() != nullptr) {
        parser_.setErrorHandler(&handler);
        if (offsets_) {
            parser_.setCalculateSrcOfs(true);
        }
    }
    // Runs when parse() throws as well; otherwise the parser would keep a pointer to a handler
    // that has left the stack.
    ~HandlerScope() {
        parser_.setErrorHandler(nullptr);
        if (offsets_) {
            parser_.setCalculateSrcOfs(false);
        }
    }

  private:
    xercesc::XercesDOMParser& parser_;
    // Read once, so that the destructor undoes just what the constructor set.
    bool offsets_;
};

}  // namespace

ParsedDocument parseDocument(const char* fileName) {
    xercesc::XercesDOMParser* parser = sharedParser();
    if (parser == nullptr) {
        throw "The XML parser could not be started.";
    }
    return parseDocument(*parser, fileName);
}

ParsedDocument parseDocument(xercesc::XercesDOMParser& parser, const char* fileName) {
    CollectingErrorHandler handler;
    {
        const HandlerScope scope(parser, handler);
        if (PolledFile::wanted(fileName)) {
            parser.parse(PolledInputSource(fileName));
        } else {
            parser.parse(fileName);
        }
    }
    ParsedDocument parsed;
    parsed.errorCount = static_cast<int>(parser.getErrorCount());
    parsed.firstError = handler.first;
    // One counted error is enough to withhold the document, even if the parser has built a tree.
    parsed.document = parsed.errorCount == 0 ? parser.getDocument() : nullptr;
    return parsed;
}

}  // namespace notar2
