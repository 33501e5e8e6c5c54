// Start-up and termination of the XML libraries, and the parser shared by the signing paths.
#pragma once

#include <xercesc/parsers/XercesDOMParser.hpp>

namespace notar2 {

// Initialises Xerces and the XML-Security library (with its default crypto provider), in
// that order.  Returns false when one of them threw; the libraries that did start are still
// terminated by stopXmlLibraries().  Xalan is not among them: the XPath module
// (runtime/XPathModule) starts it when a request first needs it.
bool startXmlLibraries();

// Destroys the shared parser, stops the XPath module when it was loaded, then terminates the
// libraries that started, in reverse order.
void stopXmlLibraries();

// True between a start that got Xerces going and the next stop.
bool xercesStarted();

// The shared DOM parser (namespaces on, entity-reference nodes kept, safe for documents from
// outside); null when Xerces could not be started.  The parser owns the documents it builds.
xercesc::XercesDOMParser* sharedParser();

}  // namespace notar2
