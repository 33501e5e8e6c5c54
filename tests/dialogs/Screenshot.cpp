// Saves pictures of the certificate picker and of the four-line status window for docs/.
// Run under an X server, for instance:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" notar2_dialogs_screenshot docs
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

#include "CertificatePicker.h"
#include "StatusWindow.h"

namespace {

using notar2::dialogs::CertificatePicker;
using notar2::dialogs::StatusWindow;

// Shows `window`, waits until the server has it on the screen, and saves what it painted.
bool save(QWidget& window, const QString& path) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "%s was never shown\n", qPrintable(window.windowTitle()));
        return false;
    }
    const QPixmap picture = window.grab();
    window.hide();
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));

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

    const bool saved = save(picker, folder.filePath(QStringLiteral("picker.png"))) &&
                       save(status, folder.filePath(QStringLiteral("status-verify.png")));
    return saved ? 0 : 1;
}
