// notar2-wizard: leads the user page by page through signing files or a web resource, or
// verifying a signature, with the Notar2 engine.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <exception>

#include "About.h"
#include "ProgramFiles.h"
#include "files/TFMultFiles.h"
#include "samples/TFCode.h"
#include "ui/QtUserDialogs.h"
#include "window/TMainForm.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("notar2-wizard"));
    QApplication::setDesktopFileName(QStringLiteral("notar2-wizard"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/wizard/notar2-wizard.png")));
    using namespace notar2::wizard;
    try {
        QtUserDialogs dialogs;
        TFMultFiles multFiles;
        TFCode code;
        TMainForm mainForm(dialogs, multFiles, code,
                           programFiles(QApplication::applicationFilePath()));
        mainForm.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, applicationTitle(), QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
