/*
 * Bridges the C interface and the Qt dialogs: arguments are converted to Qt types on the calling
 * thread, the window runs inside runOnGuiThread, and the outcome is turned back into plain C
 * values. The tasks capture locals by reference, which works only because runOnGuiThread returns
 * after the task has finished. Strings returned by the prompts belong to the caller, who hands
 * them to freeText.
 */
#include "ModuleFunctions.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QList>
#include <QMessageBox>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "CertificatePicker.h"
#include "GuiThread.h"
#include "PasswordPrompt.h"
#include "PinPrompt.h"
#include "StatusWindow.h"

namespace notar2::dialogs {

// pickCertificate returns the result of exec() unconverted, so the enum and the C constants must
// keep equal values.
static_assert(CertificatePicker::Accepted == NOTAR2_PICKER_OK);
static_assert(CertificatePicker::Cancelled == NOTAR2_PICKER_CANCEL);
static_assert(CertificatePicker::Closed == NOTAR2_PICKER_CLOSED);

int pickCertificate(const Notar2CertificateRow* rows, int count,
                    const Notar2PickerCallbacks* callbacks) {
    QList<CertificateRow> list;
    // Null `rows`, or a count of zero or less, gives an empty list; the window is still shown.
    for (int i = 0; rows != nullptr && i < count; ++i) {
        list.append({QString::fromUtf8(rows[i].issuedTo), QString::fromUtf8(rows[i].issuedBy),
                     QString::fromUtf8(rows[i].expirationDate),
                     QString::fromUtf8(rows[i].serialNumber)});
    }
    CertificatePicker::AcceptFn accept;
    CertificatePicker::ShowCertificateFn showCertificate;
    if (callbacks != nullptr) {
        // The lambdas hold their own copy of the callback table, but `context` is copied as a
        // pointer and must stay valid while the picker is open.
        const Notar2PickerCallbacks c = *callbacks;
        if (c.accept != nullptr) {
            accept = [c](int row) { return c.accept(c.context, row) != 0; };
        }
        if (c.showCertificate != nullptr) {
            showCertificate = [c](int row) { c.showCertificate(c.context, row); };
        }
    }

    // This value stands when runOnGuiThread cannot show the window, so the caller then sees the
    // same outcome as for a closed picker.
    int outcome = NOTAR2_PICKER_CLOSED;
    runOnGuiThread([&] {
        CertificatePicker picker(list, accept, showCertificate);
        outcome = picker.exec();
    });
    return outcome;
}

void showStatus(const Notar2StatusLine* lines, int count, void* context,
                void (*showCertificate)(void* context)) {
    QList<StatusLine> list;
    for (int i = 0; lines != nullptr && i < count; ++i) {
        list.append({QString::fromUtf8(lines[i].text), lines[i].state});
    }
    std::function<void()> show;
    if (showCertificate != nullptr) {
        show = [showCertificate, context] { showCertificate(context); };
    }

    runOnGuiThread([&] {
        StatusWindow window(list, show);
        window.exec();
    });
}

// An empty string comes back both for an empty password and when the prompt was not accepted; null
// means only that malloc failed.
char* promptPassword() {
    QByteArray password;
    runOnGuiThread([&] {
        PasswordPrompt prompt;
        if (prompt.exec() == QDialog::Accepted) {
            password = prompt.password().toUtf8();
        }
    });
    // malloc'ed, as freeText releases it with free.
    auto* text = static_cast<char*>(std::malloc(static_cast<size_t>(password.size()) + 1));
    if (text != nullptr) {
        std::memcpy(text, password.constData(), static_cast<size_t>(password.size()) + 1);
    }
    return text;
}

// Unlike promptPassword, this returns null when the prompt was not accepted, so an accepted empty
// PIN arrives as "".
char* promptPin(const char* tokenLabel) {
    const QString label = QString::fromUtf8(tokenLabel != nullptr ? tokenLabel : "");
    QByteArray pin;
    bool accepted = false;
    runOnGuiThread([&] {
        PinPrompt prompt(label);
        if (prompt.exec() == QDialog::Accepted) {
            QString typed = prompt.pin();
            pin = typed.toUtf8();
            typed.fill(QLatin1Char('\0'));
            accepted = true;
        }
    });
    if (!accepted) {
        return nullptr;
    }
    auto* text = static_cast<char*>(std::malloc(static_cast<size_t>(pin.size()) + 1));
    if (text != nullptr) {
        // The extra byte is the terminator that QByteArray keeps after its data: a PIN of 4 bytes
        // copies 5.
        std::memcpy(text, pin.constData(), static_cast<size_t>(pin.size()) + 1);
    }
    // Has to follow the memcpy, which still reads these bytes.
    pin.fill('\0');
    return text;
}

void freeText(char* text) {
    if (text != nullptr) {
        // A PIN or password must not linger in freed memory.
        explicit_bzero(text, std::strlen(text));
    }
    // free accepts null, so a null `text` needs no early return.
    std::free(text);
}

void openFile(const char* path) {
    if (path == nullptr) {
        return;
    }
    // Builds a file URL from the path, since openUrl takes a URL and not a plain path.
    const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(path));
    runOnGuiThread([&] { QDesktopServices::openUrl(url); });
}

void showMessage(const char* caption, const char* text) {
    const QString title = QString::fromUtf8(caption != nullptr ? caption : "");
    const QString message = QString::fromUtf8(text != nullptr ? text : "");
    runOnGuiThread([&] { QMessageBox::information(nullptr, title, message); });
}

}  // namespace notar2::dialogs
