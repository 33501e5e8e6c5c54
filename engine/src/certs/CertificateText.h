#pragma once

#include <notar2/certsvc.h>

#include <string>

namespace notar2 {

// Base64 of the certificate's DER encoding, as the XML-Security library's certificate object
// gives it (for KeyInfo and for showing the certificate).  Empty for a null certificate.
std::string certificateText(PCCERT_CONTEXT cert);

}  // namespace notar2
