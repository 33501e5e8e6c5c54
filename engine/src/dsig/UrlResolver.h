// How signatures read the resources their references name.  Web and FTP resources are
// fetched by the engine's own client, which takes an HTTP error status for a failure (the
// library's default reader takes an error page for the resource and signs it), and which is
// bounded in time and size.  Everything else is read as the library does by default.
#pragma once

#include <xsec/framework/XSECURIResolverXerces.hpp>

namespace notar2 {

class UrlResolver final : public XSECURIResolverXerces {
  public:
    xercesc::BinInputStream* resolveURI(const XMLCh* uri) override;
    XSECURIResolver* clone() override;
};

}  // namespace notar2
