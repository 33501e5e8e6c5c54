// How signatures read the resources their references name.  Web and FTP resources are
// fetched by the engine's own client, which takes an HTTP error status for a failure (the
// library's default reader takes an error page for the resource and signs it), and which is
// bounded in time and size.  Everything else is read as the library does by default, within
// an allowed folder when one is given.
#pragma once

#include <xsec/framework/XSECURIResolverXerces.hpp>

#include <string>

namespace notar2 {

class UrlResolver final : public XSECURIResolverXerces {
  public:
    UrlResolver() = default;
    // Local files are read only below `allowedFolder`: a document being verified cannot make
    // the engine read files elsewhere.  Relative references start from that folder.
    explicit UrlResolver(std::string allowedFolder);

    xercesc::BinInputStream* resolveURI(const XMLCh* uri) override;
    XSECURIResolver* clone() override;

  private:
    std::string allowedFolder_;  // empty: any local file
};

// The folder below which the references of the document `documentName` (a path or a URL) may
// name local files: the document's own; one that holds nothing for a remote document.
std::string referenceFolder(const std::string& documentName);

}  // namespace notar2
