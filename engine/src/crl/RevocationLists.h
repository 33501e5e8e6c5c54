// Making sure a current revocation list of a certificate's issuer is in the "CA" store:
// found there, or downloaded from the certificate's distribution point and imported.
#pragma once

#include <notar2/certsvc.h>

#include <string>
#include <vector>

namespace notar2 {

using Bytes = std::vector<unsigned char>;

// True when "CA" holds a CRL of the certificate's issuer whose signature verifies and that
// is current; its bytes go to `crl`.
bool findStoredCRL(PCCERT_CONTEXT cert, Bytes& crl);

// Downloads the CRL named by the certificate's distribution point into the cache folder and
// imports it; the CRL's bytes, or nothing.
Bytes retrieveCRL(PCCERT_CONTEXT cert, char* status);

// The first HTTP URL among the first entries of the certificate's distribution points;
// empty (with the code recorded) when there is none.
std::string getCRLURL(PCCERT_CONTEXT cert);

// Adds the CRL to "CA" unless the store holds it or a newer one (which counts as success).
bool importCRL(const Bytes& crl);

}  // namespace notar2
