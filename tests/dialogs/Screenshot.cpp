// Saves pictures of the certificate picker and of the four-line status window for docs/.
// Run under an X server, for instance:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" notar2_dialogs_screenshot docs
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

#include "CertificatePicker.h"
#include "StatusWindow.h"
#include "qt/Pictures.h"

namespace {

using notar2::dialogs::CertificatePicker;
using notar2::dialogs::StatusWindow;

// Shows `window`, waits until the server has it on the screen, and saves what it painted.
bool save(QWidget& window, const QDir& folder, const char* name) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "%s was never shown\n", qPrintable(window.windowTitle()));
        return false;
    }
    const bool saved = notar2::test::savePicture(window, folder, QLatin1String(name));
    window.hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto folder = notar2::test::pictureFolder(argc, argv);
    if (!folder) {
        return 2;
    }

    CertificatePicker picker(
        {
            {"Alice Example", "Example Root CA", "31.3.2027", "01 a4 7c 9e "},
            {"Bob Example", "Example Issuing CA", "15.11.2026", "7f 3c 02 d1 "},
            {"Carol Example", "Example Issuing CA", "1.12.2025", "0b 12 9e 44 "},
        },
        {}, {});
    auto* list = picker.findChild<QTreeWidget*>(QStringLiteral("certificateList"));
    list->setCurrentItem(list->topLevelItem(1));

    StatusWindow status({{"Certificate is time valid", 0},
                         {"Certificate chain is not complete", 1},
                         {"Signature is valid", 0},
                         {"Certificate revocation status could not be determined", 2}});

    const bool saved =
        save(picker, *folder, "picker.png") && save(status, *folder, "status-verify.png");
    return saved ? 0 : 1;
}
