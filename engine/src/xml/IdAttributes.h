// Which attributes are Ids in a document being verified.  The attributes named Id, ID or id
// (without namespace) are registered as Ids, so that "#name" references find their element;
// a value that stands on two elements is reported, since a reference to it could be made to
// point at either.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>

#include <set>
#include <string>

namespace notar2 {

// Registers the Id attributes and returns the values found more than once.
std::set<std::string> registerIdAttributes(xercesc::DOMDocument* document);

}  // namespace notar2
