// Signature methods whose handling by the library is replaced or added: HMAC with an
// HMACOutputLength equal to the hash's whole output, DSA with SHA-256, MD5 refused, and the
// RSASSA-PSS methods and SHA-3 digests the library lacks (AddedMethods.h).
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <string>

namespace notar2 {

// Registers the engine's handlers with the library's algorithm mapper.  Called once after the
// library has started; the mapper owns copies of the handlers and frees them when it stops.
void registerAlgorithmHandlers();
// Puts the library's own handlers back; called before the library stops.
void restoreAlgorithmHandlers();

// Why the HMACOutputLength of this SignedInfo's SignatureMethod is refused, or empty when
// there is none or it names the whole output of a known HMAC method.  Checked on the
// document before the library reads the value, which it takes 0 for absent and fails on a
// value that is no number.
std::string refusedHmacOutputLength(const xercesc::DOMElement& signedInfo);

}  // namespace notar2
