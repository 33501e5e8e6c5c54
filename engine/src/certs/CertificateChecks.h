// The certificate checks behind the status string: time validity, the chain to a trusted
// root, and revocation.  Problems are recorded in the last-error record and never end the
// request.
#pragma once

#include <notar2/certsvc.h>

#include <string>

#include "dialogs/StatusDialog.h"

namespace notar2 {

// True when the certificate is inside its validity period now.
bool checkTimeValidity(PCCERT_CONTEXT cert);

// Judges the chain (status position 2) and, when `revocationWanted`, revocation (position 4).
// True when the last step that ran passed.  The certificates of `carried` (null: none), e.g.
// those a signature brings along, serve as intermediates; they are never trusted roots.
bool checkCertificateChain(PCCERT_CONTEXT cert, char* status, bool revocationWanted,
                           HCERTSTORE carried = nullptr);

// The same for a certificate given as Base64 DER text.
bool checkEncodedCertificateTime(const std::string& base64);
bool checkEncodedCertificateChain(const std::string& base64, char* status, bool revocationWanted,
                                  HCERTSTORE carried = nullptr);

// Fills positions 1, 2 and 4 of `status` for the current certificate (position 3 becomes
// 'X') and the three lines of the signing status window.  Returns 1.
int setCertificateStatus(char* status, StatusDialog& dialog, bool revocationWanted);

}  // namespace notar2
