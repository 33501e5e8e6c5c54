// Start-up and termination of the XML libraries, and the parser shared by the signing paths.
#pragma once

#include <xercesc/parsers/XercesDOMParser.hpp>

namespace notar2 {

// Initialises Xerces, Xalan's XPath evaluator and transformer, and the XML-Security library
// (with its default crypto provider), in that order.  Returns false when one of them threw;
// the libraries that did start are still terminated by stopXmlLibraries().
bool startXmlLibraries();

// Destroys the shared parser, then terminates the libraries that started, in reverse order.
void stopXmlLibraries();

// The shared DOM parser (namespaces on, entity-reference nodes kept, safe for documents from
// outside); null when Xerces could not be started.  The parser owns the documents it builds.
xercesc::XercesDOMParser* sharedParser();

}  // namespace notar2
