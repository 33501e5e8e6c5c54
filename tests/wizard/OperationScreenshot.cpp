// Saves pictures of a real operation for docs/: the progress page while the engine waits for
// a slow web server, and the status page after verifying a changed signed document.  The window,
// the engine and the server are the real ones; the standard dialogs are answered from a script. Run
// under an X server, for instance:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" notar2_wizard_operation_screenshot
//   docs
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ScratchDir.h"
#include "ScriptedDialogs.h"
#include "files/TFMultFiles.h"
#include "httpd/CrlServer.h"
#include "pki/TestPki.h"
#include "qt/Pictures.h"
#include "samples/TFCode.h"
#include "status/TPie.h"
#include "window/TMainForm.h"

namespace {

using namespace notar2::wizard;

bool waitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString pageOf(TMainForm& form) {
    return form.findChild<QTabWidget*>(QStringLiteral("pc"))->currentWidget()->objectName();
}

void press(TMainForm& form, const char* name) {
    if (auto* button = form.findChild<QAbstractButton*>(QLatin1String(name))) {
        button->click();
    } else {
        std::fprintf(stderr, "no button %s\n", name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto folder = notar2::test::pictureFolder(argc, argv);
    if (!folder) {
        return 2;
    }
    // The toolkit's files, the engine's answers and a certificate store with a signing
    // certificate stay in a scratch folder; the engine's own windows are not shown.
    notar2::test::ScratchDir scratch;
    const QString dir = QString::fromStdString(scratch.path().string());
    notar2::test::TestStore store(scratch.path() / "store");
    const notar2::test::TestHierarchy hierarchy;
    hierarchy.install(store);
    const notar2::test::TestCertificate signer = hierarchy.issue(notar2::test::named("Alice"));
    store.addToMy(signer, "alice");
    scratch.write("invoice.xml", "<invoice><item>Paper</item><total>12.50</total></invoice>");

    notar2::test::CrlServer server;
    server.serve("catalogue.html", {'<', 'p', '/', '>'}, notar2::test::CrlServer::Behaviour::Slow,
                 std::chrono::milliseconds(4000));
    scratch.write("notar2-wizard.INI",
                  "[Main]\nShowWelcomeScreen=0\nSaveFileWarning=0\nValidateAction=2\n"
                  "KeyType=1\nURL=" +
                      server.url("catalogue.html") +
                      "\nSaveFileName=" + (scratch.path() / "catalogue-signature.xml").string() +
                      "\nFilesToSignCount=1\nFileToSign1=" +
                      (scratch.path() / "invoice.xml").string() + "\n");

    notar2::wizard::test::ScriptedDialogs dialogs;
    dialogs.passwords.push_back(QStringLiteral("correct horse"));
    TFMultFiles multFiles;
    TFCode code;
    TMainForm form(
        dialogs, multFiles, code,
        {dir + QStringLiteral("/notar2-wizard.INI"), dir + QStringLiteral("/help.html")});
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }

    // Signing a URL with a password; the server takes its time, so the pie turns.
    for (int i = 0; i < 4; ++i) {
        press(form, "bNext");  // URL, key type, destination, summary
    }
    press(form, "bNext");  // Sign
    auto* pie = form.findChild<TPie*>(QStringLiteral("Pie1"));
    bool ok = pageOf(form) == QStringLiteral("TabSheet12") &&
              waitUntil([&] { return pie->startAngle() <= -150; }) &&
              notar2::test::savePicture(form, *folder, QStringLiteral("wizard-progress.png"));
    ok = waitUntil([&] { return pageOf(form) == QStringLiteral("TabSheet11"); }) && ok;

    // Signing the invoice with the store's certificate, then verifying a changed copy: the
    // status page shows the verdict that the signature is not valid.
    setenv("NOTAR2_CERT", signer.thumbprintHex().c_str(), 1);
    press(form, "bNext");  // choose action
    press(form, "RadioButton1");
    press(form, "bNext");  // files
    press(form, "bNext");  // defaults
    press(form, "bNext");  // key type
    press(form, "RadioGroup2Item0");
    press(form, "bNext");  // destination
    const std::string signedInvoice = (scratch.path() / "invoice-signed.xml").string();
    form.findChild<QLineEdit*>(QStringLiteral("edSaveFile"))
        ->setText(QString::fromStdString(signedInvoice));
    press(form, "bNext");  // summary
    press(form, "bNext");  // Sign
    const auto ended = [&] {
        return waitUntil([&] {
            return pageOf(form) == QStringLiteral("TabSheet11") && form.worker() == nullptr;
        });
    };
    ok = ended() && ok;
    std::string changed = scratch.read("invoice-signed.xml");
    const auto total = changed.find("12.50");
    if (total == std::string::npos) {
        std::fprintf(stderr, "the invoice was not signed\n");
        return 1;
    }
    changed.replace(total, 5, "21.50");
    scratch.write("invoice-changed.xml", changed);
    press(form, "bNext");  // choose action
    press(form, "RadioButton2");
    press(form, "bNext");  // file to verify
    form.findChild<QLineEdit*>(QStringLiteral("edValidateFile"))
        ->setText(QString::fromStdString((scratch.path() / "invoice-changed.xml").string()));
    press(form, "bNext");  // summary
    press(form, "bNext");  // Verify
    ok = ended() &&
         notar2::test::savePicture(form, *folder, QStringLiteral("wizard-status-failure.png")) &&
         ok;
    if (!dialogs.messages.isEmpty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(dialogs.messages.join('\n')));
        ok = false;
    }
    form.hide();
    return ok ? 0 : 1;
}
