/*
 * Connects the engine's requests to a dialog back-end. The functions that open a dialog choose a
 * back-end for that one call and drop it on return, while showCertificate works on the one its
 * caller already has.
 */
#include "dialogs/Dialogs.h"

#include <fstream>

#include "dialogs/CertificatePicker.h"
#include "dialogs/DialogBackend.h"
#include "runtime/ProgramDirectory.h"

namespace notar2 {

int showCertificatePicker(CertContextPtr& chosen) {
    const auto backend = chooseDialogBackend();
    // The picker keeps a reference to the back-end, which must therefore be declared first so that
    // it is destroyed last.
    CertificatePicker picker(*backend);
    const int result = picker.show();
    if (result == kPickerOk) {
        chosen = picker.takeChosen();
    }
    return result;
}

void showStatusDialog(const StatusDialog& dialog) {
    const auto backend = chooseDialogBackend();
    std::function<void()> showCertificateButton;
    // Four lines mark the verification window; for other dialogs the function stays empty. The
    // lambda refers to locals, so a back-end must not keep it after showStatus returns.
    if (dialog.lines.size() == 4) {
        showCertificateButton = [&] {
            // Nothing to show for a signature that carried no certificate.
            if (!dialog.certificateText.empty()) {
                showCertificate(dialog.certificateText, *backend);
            }
        };
    }
    backend->showStatus(dialog, showCertificateButton);
}

std::string promptHmacPassword() { return chooseDialogBackend()->promptPassword(); }

std::optional<Secret> promptTokenPin(const std::string& tokenLabel) {
    return chooseDialogBackend()->promptPin(tokenLabel);
}

void showMessageBox(const std::string& text) { chooseDialogBackend()->showMessage(text); }

void showCertificate(const std::string& certificateText, DialogBackend& backend) {
    const std::string path = writeCertificateFile(certificateText);
    if (!path.empty()) {
        backend.openFile(path);
    }
}

std::string writeCertificateFile(const std::string& certificateText) {
    const std::string path = getProgramFilesDirectory() + "tmp.cer";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "-----BEGIN CERTIFICATE-----\r\n"
         << certificateText << "\r\n-----END CERTIFICATE-----\r\n";
    // Closing flushes the buffer, so only the state tested after it covers every write. A failed
    // open shows there as well and gives an empty path, on which showCertificate opens nothing.
    file.close();
    return file ? path : std::string();
}

}  // namespace notar2
