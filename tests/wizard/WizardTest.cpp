/*
 * Drives a real main window the way a user does and reads back what it shows. The window is made
 * by the first call of form(), so a test can first write settings, create files or change
 * engineFile; start() then shows it and waits until it is active. Clicking, typing and reading
 * find their widgets by object name through control(), which itself goes through form() and so
 * makes the window if need be. The settings and help paths lie in the scratch folder, which keeps
 * each wizard's state apart.
 */
#include "WizardTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <chrono>

namespace notar2::wizard::test {

WizardTest::WizardTest() = default;

// The window was handed the dialogs and the two other windows, so it goes first, while they and
// the application still exist.
WizardTest::~WizardTest() { form_.reset(); }

TMainForm& WizardTest::form() {
    if (!form_) {
        // The paths and engineFile are read at this moment only. Changing engineFile afterwards
        // has no effect on a window already made.
        form_ = std::make_unique<TMainForm>(dialogs, multFiles, code,
                                            MainFormFiles{settingsPath(), helpPath(), engineFile});
    }
    return *form_;
}

void WizardTest::start() {
    form().show();
    form().activateWindow();
    // A failed assertion returns from start() alone; the calling test carries on unless it checks
    // for the failure.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
}

QString WizardTest::settingsPath() const {
    return QString::fromStdString((scratch.path() / "notar2-wizard.INI").string());
}

void WizardTest::writeSettings(const std::string& text) const {
    scratch.write("notar2-wizard.INI", text);
}

std::string WizardTest::settingsText() const { return scratch.read("notar2-wizard.INI"); }

QString WizardTest::helpPath() const {
    return QString::fromStdString((scratch.path() / "help" / "notar2-wizard.html").string());
}

QString WizardTest::file(const std::string& name, bool create) const {
    if (create) {
        scratch.write(name, "");
    }
    return QString::fromStdString((scratch.path() / name).string());
}

bool WizardTest::waitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The condition is tested before the clock, so one that already holds succeeds without any
    // event being processed.
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from taking a whole processor while it waits for work
        // done elsewhere.
        QTest::qSleep(1);
    }
    return true;
}

void WizardTest::next() { click("bNext"); }

void WizardTest::back() { click("bBack"); }

void WizardTest::click(const char* name) {
    auto* button = control<QAbstractButton>(name);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << name << " is not on the page";
    // Radio buttons and check boxes answer clicks on their indicator and text only.
    const bool pushButton = qobject_cast<QPushButton*>(button) != nullptr;
    // A radio button can be much wider than its text, so its centre may miss. One 20 pixels high
    // is clicked at (6, 10), near its left edge.
    const QPoint where = pushButton ? button->rect().center() : QPoint(6, button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
}

void WizardTest::type(const char* name, const QString& text) {
    auto* edit = control<QLineEdit>(name);
    ASSERT_NE(edit, nullptr);
    // With everything selected, the first key typed replaces the old text. An empty `text` sends
    // no keys and so leaves the old text in place.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void WizardTest::close() { form().close(); }

QString WizardTest::page() { return control<QTabWidget>("pc")->currentWidget()->objectName(); }

QString WizardTest::caption() { return control<QLabel>("lblCaption")->text(); }

QString WizardTest::nextText() { return control<QPushButton>("bNext")->text(); }

bool WizardTest::backEnabled() { return control<QPushButton>("bBack")->isEnabled(); }

QStringList WizardTest::summaryLines() {
    // Empty lines are kept, and an empty summary gives a list of one empty string, not an empty
    // list.
    return control<QPlainTextEdit>("mChoosed")->toPlainText().split(QLatin1Char('\n'));
}

QStringList WizardTest::listed() {
    QStringList names;
    auto* list = control<QListWidget>("lb");
    for (int row = 0; row < list->count(); ++row) {
        names.append(list->item(row)->text());
    }
    return names;
}

}  // namespace notar2::wizard::test
