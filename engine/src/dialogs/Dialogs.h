// The engine's dialogs as the signing paths and verification use them.  Each call shows its
// dialog through the back-end chosen for this process (Qt, terminal or none).
#pragma once

#include <optional>
#include <string>

#include "certs/CertFunctions.h"
#include "dialogs/Secret.h"
#include "dialogs/StatusDialog.h"

namespace notar2 {

class DialogBackend;

// The certificate picker over "MY": 1 and the chosen certificate in `chosen` after OK, another
// value after Cancel.
int showCertificatePicker(CertContextPtr& chosen);

// A status window.  The verification window (four lines) can show its certificate.
void showStatusDialog(const StatusDialog& dialog);

// The HMAC password prompt: the text typed, "" when cancelled.
std::string promptHmacPassword();

// The PIN prompt for a token: the PIN typed, nothing when cancelled.
std::optional<Secret> promptTokenPin(const std::string& tokenLabel);

// A message box with an OK button.
void showMessageBox(const std::string& text);

// Writes the certificate (Base64 DER) to "tmp.cer" and opens it with the desktop's opener.
void showCertificate(const std::string& certificateText, DialogBackend& backend);

// Writes "tmp.cer" as PEM with the given Base64 text; its path, or "" when it cannot be
// written.
std::string writeCertificateFile(const std::string& certificateText);

}  // namespace notar2
