// Saves a picture of every page of the wizard, and of its question window, for docs/.  The
// pages are reached with the real buttons, with the standard dialogs answered from a script;
// the progress and status pages, which the engine call fills, are shown with sample texts.
// Run under an X server, for instance:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" notar2_wizard_screenshot docs
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "ScriptedDialogs.h"
#include "files/TFMultFiles.h"
#include "qt/Pictures.h"
#include "samples/TFCode.h"
#include "window/TMainForm.h"

namespace {

using namespace notar2::wizard;

class Camera {
  public:
    Camera(TMainForm& form, QDir folder) : form_(form), folder_(std::move(folder)) {}

    // Saves the window as it shows now, named after the page's number.
    bool shoot() {
        const QString page = form_.findChild<QTabWidget*>(QStringLiteral("pc"))
                                 ->currentWidget()
                                 ->objectName()
                                 .mid(8);
        ok_ = notar2::test::savePicture(
                  form_, folder_,
                  QStringLiteral("wizard-page-%1.png").arg(page.toInt(), 2, 10, QLatin1Char('0'))) &&
              ok_;
        return ok_;
    }

    void click(const char* name) {
        auto* button = form_.findChild<QAbstractButton*>(QLatin1String(name));
        if (button == nullptr) {
            std::fprintf(stderr, "no button %s\n", name);
            ok_ = false;
            return;
        }
        button->click();
    }

    template <typename Widget>
    Widget* control(const char* name) {
        return form_.findChild<Widget*>(QLatin1String(name));
    }

    bool ok() const { return ok_; }

  private:
    TMainForm& form_;
    QDir folder_;
    bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto folder = notar2::test::pictureFolder(argc, argv);
    if (!folder) {
        return 2;
    }
    QTemporaryDir scratch;
    const QString data = QStringLiteral("/home/alice/Documents/");
    QFile settings(scratch.filePath(QStringLiteral("notar2-wizard.INI")));
    if (!settings.open(QIODevice::WriteOnly)) {
        return 1;
    }
    settings.write(
        QStringLiteral("[Main]\nFilesToSignCount=3\nFileToSign1=%1invoice-2024-0815.xml\n"
                       "FileToSign2=%1contract.pdf\nFileToSign3=%1delivery-note.xml\n"
                       "URL=http://www.example.org/\nSaveFileName=%1signed-invoice.xml\n")
            .arg(data)
            .toUtf8());
    settings.close();
    notar2::wizard::test::ScriptedDialogs dialogs;
    TFMultFiles multFiles;
    TFCode code;
    TMainForm form(dialogs, multFiles, code,
                   {settings.fileName(), scratch.filePath(QStringLiteral("help.html"))});
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    Camera camera(form, *folder);

    camera.shoot();  // 0 welcome
    camera.click("bNext");
    camera.shoot();  // 1 action
    camera.click("bNext");
    camera.shoot();  // 5 files
    camera.click("bNext");
    camera.shoot();  // 2 defaults or own type
    camera.click("RadioGroup1Item1");
    camera.click("bNext");
    camera.click("rbEnveloping");
    camera.shoot();  // 6 signature type
    camera.click("bNext");
    camera.shoot();  // 7 nodes, for the first XML document
    camera.click("bNext");
    camera.click("bNext");
    camera.shoot();  // 13 key type
    camera.click("bNext");
    camera.shoot();  // 4 destination
    camera.click("bNext");
    camera.shoot();  // 9 summary

    // The saving page: one XML document, detached.
    for (int i = 0; i < 6; ++i) {
        camera.click("bBack");
    }
    for (int i = 0; i < 2; ++i) {
        camera.click("bDelFile");
    }
    camera.click("bNext");
    camera.click("bNext");
    camera.click("rbDetached");
    camera.click("bNext");
    camera.shoot();  // 10 saving

    for (int i = 0; i < 4; ++i) {
        camera.click("bBack");
    }
    camera.click("RadioButton3");
    camera.click("bNext");
    camera.shoot();  // 3 URL
    camera.click("bBack");
    camera.click("RadioButton2");
    camera.click("bNext");
    camera.control<QLineEdit>("edValidateFile")
        ->setText(data + QStringLiteral("signed-invoice.xml"));
    camera.shoot();  // 8 file to verify

    auto* pc = camera.control<QTabWidget>("pc");
    pc->setCurrentWidget(camera.control<QWidget>("TabSheet12"));
    // The caption band keeps the summary's "Finish" while the operation runs.
    camera.control<QLabel>("lblCaption")->setText(QStringLiteral("Finish"));
    camera.control<QAbstractButton>("bNext")->setText(QStringLiteral("Sign"));
    camera.control<QLabel>("lblProgress")
        ->setText(QStringLiteral("Signing in process... Please wait..."));
    camera.shoot();  // 12 progress
    pc->setCurrentWidget(camera.control<QWidget>("TabSheet11"));
    camera.control<QLabel>("lblCaption")->setText(QStringLiteral("Status"));
    camera.control<QAbstractButton>("bNext")->setText(QStringLiteral("Start"));
    auto* status = camera.control<QLabel>("lblStatus");
    status->setText(QStringLiteral("There was an error during signing process."));
    status->setStyleSheet(QStringLiteral("color: red"));
    camera.control<QLabel>("lblStatusErrCode")->setText(QStringLiteral("-37"));
    camera.control<QLabel>("lblStatusErrDesc")
        ->setText(
            QStringLiteral("Could not find issuer certificate.\nPlease install root certificate "
                           "into 'Intermediate Certification Authorities' or 'Trusted Root "
                           "Certification Authorities' store."));
    camera.shoot();  // 11 status

    multFiles.setQuestion(true);
    multFiles.show();
    if (!QTest::qWaitForWindowExposed(&multFiles) ||
        !notar2::test::savePicture(multFiles, *folder, QStringLiteral("wizard-question.png"))) {
        return 1;
    }
    multFiles.hide();
    form.hide();
    return camera.ok() ? 0 : 1;
}
