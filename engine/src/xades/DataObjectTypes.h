// The MIME type a XAdES DataObjectFormat states for what a reference signs.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xsec/dsig/DSIGReference.hpp>

#include <string>

namespace notar2 {

// A carried file: the MimeType of its Object; other elements of the document: text/xml; a
// local file or a URL: the type the engine's table gives its name.  What the table does not
// know is application/octet-stream.
std::string dataObjectType(const DSIGReference& reference, xercesc::DOMDocument* document);

}  // namespace notar2
