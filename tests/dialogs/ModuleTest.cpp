// The built module, loaded by its file name as the engine loads it, called from the threads
// the engine calls it from.
#include <gtest/gtest.h>

#include <notar2/DialogModule.h>
#include <notar2/DynamicLibrary.h>

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "GuiTest.h"
#include "ModalDriver.h"

namespace notar2::dialogs::test {
namespace {

// The module's table of functions; the module stays loaded while the object lives.
class DialogModuleLibrary {
  public:
    DialogModuleLibrary() : library_(NOTAR2_QT_DIALOGS_LIBRARY_NAME) {
        auto entry = library_.symbol<Notar2DialogModuleFn>(NOTAR2_DIALOG_MODULE_SYMBOL);
        module_ = entry != nullptr ? entry() : nullptr;
    }

    const Notar2DialogModule* module() const { return module_; }
    const std::string& loadError() const { return library_.error(); }

  private:
    DynamicLibrary library_;
    const Notar2DialogModule* module_ = nullptr;
};

// Runs `call` on a thread of its own while this thread's event loop runs, as the wizard calls
// the engine from a worker while its GUI thread serves the windows.
void runOnWorker(const std::function<void()>& call) {
    QEventLoop loop;
    std::thread worker([&] {
        call();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

class QtModuleTest : public GuiTest {
  protected:
    void SetUp() override {
        ASSERT_NE(library_.module(), nullptr) << library_.loadError();
        ASSERT_EQ(library_.module()->version, NOTAR2_DIALOG_MODULE_VERSION);
    }

    const Notar2DialogModule& module() const { return *library_.module(); }

  private:
    DialogModuleLibrary library_;
};

TEST_F(QtModuleTest, ShowsThePickerOnTheGuiThreadForAWorker) {
    struct Engine {
        std::atomic<int> acceptedRow{-1};
        std::atomic<bool> acceptedOnGuiThread{false};
    } engine;
    const Notar2CertificateRow rows[] = {
        {"Alice Example", "Example Root CA", "31.03.2027", "01"},
        {"Bob Example", "Example Issuing CA", "15.11.2026", "02"},
    };
    const Notar2PickerCallbacks callbacks = {&engine,
                                             [](void* context, int row) {
                                                 auto* e = static_cast<Engine*>(context);
                                                 e->acceptedRow = row;
                                                 e->acceptedOnGuiThread =
                                                     QThread::currentThread() == qApp->thread();
                                                 return 1;
                                             },
                                             nullptr};

    bool onGuiThread = false;
    ModalDriver driver([&](QWidget* window) {
        onGuiThread = window->thread() == qApp->thread();
        clickRow(window->findChild<QTreeWidget*>(QStringLiteral("certificateList")), 1);
        click(window, "okButton");
    });
    std::atomic<int> outcome{-1};
    runOnWorker([&] { outcome = module().pickCertificate(rows, 2, &callbacks); });

    EXPECT_TRUE(driver.ran());
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(outcome, NOTAR2_PICKER_OK);
    EXPECT_EQ(engine.acceptedRow, 1);
    EXPECT_TRUE(engine.acceptedOnGuiThread);
}

TEST_F(QtModuleTest, AsksForAPinForAWorker) {
    EXPECT_EQ(NOTAR2_DIALOG_MODULE_VERSION, 4);
    ASSERT_NE(module().promptPin, nullptr);
    QString shown;
    ModalDriver driver([&](QWidget* window) {
        shown = window->findChild<QLabel*>(QStringLiteral("pinLabel"))->text();
        QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("pinEdit")),
                         QStringLiteral("482915"));
        click(window, "okButton");
    });
    char* pin = nullptr;
    runOnWorker([&] { pin = module().promptPin("Signing Token"); });
    EXPECT_TRUE(driver.ran());
    EXPECT_EQ(shown, QStringLiteral("Enter PIN for Signing Token:"));
    ASSERT_NE(pin, nullptr);
    EXPECT_STREQ(pin, "482915");
    module().freeText(pin);
}

// Takes the URLs the module hands to the desktop, in place of the desktop's applications.
class UrlReceiver : public QObject {
    Q_OBJECT

  public:
    QUrl url;
    bool onGuiThread = false;

  public slots:
    void open(const QUrl& opened) {
        url = opened;
        onGuiThread = QThread::currentThread() == qApp->thread();
    }
};

TEST_F(QtModuleTest, OpensFilesOnTheGuiThreadForAWorker) {
    UrlReceiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &receiver, "open");
    // Characters a shell would take for its own.
    const char* path = "/tmp/notar2 report; $(true) 'x'.xml";
    runOnWorker([&] { module().openFile(path); });
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    EXPECT_EQ(receiver.url, QUrl::fromLocalFile(QString::fromUtf8(path)));
    EXPECT_TRUE(receiver.onGuiThread);
}

// Hosts without Qt (the command-line tools): the module makes an application for each dialog.
// The only way into the dialog's event loop is a routine Qt runs when an application is made.
std::function<void()>* onNextApplication = nullptr;

void runOnNextApplication() {
    if (onNextApplication != nullptr) {
        std::exchange(onNextApplication, nullptr)->operator()();
    }
}

TEST(QtModuleWithoutApplicationTest, MakesOneForEachDialogAndRemovesItAfterwards) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    DialogModuleLibrary library;
    ASSERT_NE(library.module(), nullptr) << library.loadError();
    static const bool registered = (qAddPreRoutine(runOnNextApplication), true);
    (void)registered;

    for (const char* typed : {"first", "second"}) {
        SCOPED_TRACE(typed);
        std::unique_ptr<ModalDriver> driver;
        QString applicationName;
        std::function<void()> start = [&] {
            driver = std::make_unique<ModalDriver>([&](QWidget* window) {
                applicationName = QCoreApplication::applicationName();
                auto* edit = window->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
                ASSERT_NE(edit, nullptr);
                QTest::keyClicks(edit, QString::fromLatin1(typed));
                click(window, "okButton");
            });
        };
        onNextApplication = &start;

        char* password = library.module()->promptPassword();

        onNextApplication = nullptr;
        ASSERT_NE(driver, nullptr);
        EXPECT_TRUE(driver->ran());
        EXPECT_EQ(applicationName, QLatin1String("notar2"));
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
        EXPECT_STREQ(password, typed);
        library.module()->freeText(password);
    }
}

}  // namespace
}  // namespace notar2::dialogs::test

#include "ModuleTest.moc"
