// Reading the elements of XAdES properties and of the signature they qualify.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <string>
#include <vector>

#include "xades/Digests.h"

namespace notar2::xades {

bool named(const xercesc::DOMElement& element, const char* ns, const char* localName);

// The child elements of `parent` (null: none) with this name, in document order.
std::vector<const xercesc::DOMElement*> children(const xercesc::DOMElement* parent, const char* ns,
                                                 const char* localName);
const xercesc::DOMElement* child(const xercesc::DOMElement* parent, const char* ns,
                                 const char* localName);
const xercesc::DOMElement* xadesChild(const xercesc::DOMElement* parent, const char* localName);

std::string attribute(const xercesc::DOMElement* element, const char* name);
std::string text(const xercesc::DOMElement* element);

// True when one of the Cert elements of SigningCertificate(V2) names `certificate` (DER) by
// its digest.
bool namesCertificate(const xercesc::DOMElement* signingCertificate, const Bytes& certificate);

}  // namespace notar2::xades
