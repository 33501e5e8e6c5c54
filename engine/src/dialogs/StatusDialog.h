// The content of a status window: one line per check, and for verification the certificate
// text the window can show.
#pragma once

#include <string>
#include <vector>

#include "certs/CertificateStatus.h"

namespace notar2 {

struct StatusDialog {
    // Lines of the signing window (three) and the verification window (four).
    enum SigningLine { kSigningTime = 0, kSigningChain = 1, kSigningRevocation = 2 };
    enum VerificationLine {
        kVerifyTime = 0,
        kVerifyChain = 1,
        kVerifySignature = 2,
        kVerifyRevocation = 3
    };

    static StatusDialog forSigning() { return StatusDialog(3); }
    static StatusDialog forVerification() { return StatusDialog(4); }

    std::vector<StatusText> lines;
    std::string certificateText;  // Base64 DER of the signer's certificate; verification only

  private:
    explicit StatusDialog(std::size_t lineCount) : lines(lineCount) {}
};

}  // namespace notar2
