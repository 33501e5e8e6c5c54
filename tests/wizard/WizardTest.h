// A wizard in a scratch folder: its real main window with its question and code windows, the
// standard dialogs answered by a script, and its settings file in the scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ScratchDir.h"
#include "ScriptedDialogs.h"
#include "files/TFMultFiles.h"
#include "samples/TFCode.h"
#include "window/TMainForm.h"

class QWidget;

// Lets test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace notar2::wizard::test {

// Public throughout, so that the tables of steps can drive it.
class WizardTest : public testing::Test {
  public:
    WizardTest();
    ~WizardTest() override;

    // Makes the window (once) and shows it until it is active, which reads the settings.
    void start();
    // Makes the window without showing it.
    TMainForm& form();

    // The settings file, beside the program as far as the window knows.
    QString settingsPath() const;
    void writeSettings(const std::string& text) const;
    std::string settingsText() const;
    QString helpPath() const;

    // A file in the scratch folder, made (empty) when `create` is set.
    QString file(const std::string& name, bool create = false) const;

    // The window's control named `name`; the test fails when there is none.
    template <typename Widget>
    Widget* control(const char* name) {
        auto* widget = form().findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << "no control " << name;
        return widget;
    }

    // Processes events until `done` holds; false when it still does not after a minute, which
    // only guards against a hang.
    static bool waitUntil(const std::function<bool()>& done);

    // The user's hand: clicks with the mouse, as a person would.
    void next();
    void back();
    void click(const char* name);
    void type(const char* name, const QString& text);
    void close();

    // What the window shows.
    QString page();
    QString caption();
    QString nextText();
    bool backEnabled();
    QStringList summaryLines();
    QStringList listed();

    notar2::test::ScratchDir scratch;

  private:
    // QApplication keeps references to argc and argv for its whole life.
    static inline int argc_ = 1;
    static inline char name_[] = "notar2_wizard_tests";
    static inline char* argv_[] = {name_, nullptr};

    QApplication application_{argc_, argv_};

  public:
    // The engine as the window loads it; set before form() is first called.
    QString engineFile = QString::fromLatin1(kEngineFileName);
    ScriptedDialogs dialogs;
    TFMultFiles multFiles;
    TFCode code;

  private:
    std::unique_ptr<TMainForm> form_;
};

}  // namespace notar2::wizard::test
