// A signed document read with a streaming parser only as far as a handler needs it: the
// callers that report what a signature names (its algorithms, its XAdES properties) stop at
// the first signature's end, so a large enveloping signature is never read whole.
#pragma once

#include <xercesc/sax2/DefaultHandler.hpp>

#include <initializer_list>
#include <string>

namespace notar2 {

class ScanHandler : public xercesc::DefaultHandler {
  public:
    // True once the handler has what it wants; the scan then stops.
    virtual bool done() const = 0;

    // A document that is not well-formed ends the scan.
    void error(const xercesc::SAXParseException& problem) override { throw problem; }
    void fatalError(const xercesc::SAXParseException& problem) override { throw problem; }
};

// Feeds the document at `path` to `handler` until it is done or the document ends, with the
// same entity limits as the engine's parser and no external entities or DTDs.  Xerces is
// started for this read and stopped again, so the engine later starts its own.  False when
// the path is not a regular file (a pipe is read once only, and that read is the engine's)
// or the parser cannot start.  A broken document only ends the scan early: reporting it is
// the engine's job.
bool scanDocument(const std::string& path, ScanHandler& handler);

// The same for several handlers in one read: each is fed until it is done, and the read ends
// when all are, so a document is read once however many callers want to know about it.  A
// document that is not well-formed ends the read for all, where it would end it for each.
bool scanDocument(const std::string& path, std::initializer_list<ScanHandler*> handlers);

}  // namespace notar2
