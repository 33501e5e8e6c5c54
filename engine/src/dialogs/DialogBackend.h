// Where the engine's dialogs appear: a Qt window, the controlling terminal, or nowhere.  The
// dialogs' logic lives in the engine; a back-end only shows what it is given and reports
// what the user did.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/Secret.h"
#include "dialogs/StatusDialog.h"

namespace notar2 {

struct CertificateRow {
    std::string issuedTo;
    std::string issuedBy;
    std::string expirationDate;
    std::string serialNumber;
    std::string thumbprintHex;  // lower case; for the non-interactive choice
};

// What the picker's buttons do with the selected row.
class PickerActions {
  public:
    virtual ~PickerActions() = default;
    // OK: true when the row's certificate was found, which closes the picker.
    virtual bool accept(std::size_t row) = 0;
    virtual void showCertificate(std::size_t row) = 0;
};

// Results of pickCertificate: 1 OK, 0 Cancel, anything else a closed window.
inline constexpr int kPickerOk = 1;
inline constexpr int kPickerCancel = 0;
inline constexpr int kPickerClosed = 2;

class DialogBackend {
  public:
    virtual ~DialogBackend() = default;

    virtual int pickCertificate(const std::vector<CertificateRow>& rows,
                                PickerActions& actions) = 0;
    // `showCertificate` is set for the verification window, whose button calls it.
    virtual void showStatus(const StatusDialog& dialog,
                            const std::function<void()>& showCertificate) = 0;
    // The password typed, or "" when the prompt was cancelled.
    virtual std::string promptPassword() = 0;
    // The PIN of the token named ("Enter PIN for <label>:"); nothing when cancelled.
    virtual std::optional<Secret> promptPin(const std::string& tokenLabel) = 0;
    virtual void openFile(const std::string& path) = 0;
    // A message with an OK button; without anyone to read it, it goes to standard error.
    virtual void showMessage(const std::string& text) = 0;
};

// The back-end that NOTAR2_UI names ("qt", "tty" or "none"); by default Qt when a display is
// set, else the terminal when the process has one, else none.
std::unique_ptr<DialogBackend> chooseDialogBackend();

std::unique_ptr<DialogBackend> makeQtDialogBackend();  // null when the module cannot load
// On the given descriptors, which stay the caller's.
std::unique_ptr<DialogBackend> makeTerminalDialogBackend(int input, int output);
// On an open terminal, which the back-end closes.
std::unique_ptr<DialogBackend> makeOwnedTerminalDialogBackend(int terminal);
// The PIN comes from the file named by NOTAR2_PIN_FILE.
std::unique_ptr<DialogBackend> makeNonInteractiveDialogBackend();

// Opens a file with the desktop's opener, started directly, never through a shell.
void openWithDesktop(const std::string& path);

}  // namespace notar2
