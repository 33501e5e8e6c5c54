// The HMAC password prompt, through the module's function.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "GuiTest.h"
#include "ModalDriver.h"
#include "ModuleFunctions.h"

namespace notar2::dialogs::test {
namespace {

using QtPasswordPromptTest = GuiTest;

// The modal call does not return until its window closes, so each case sets up a ModalDriver first
// and lets it type and close from within the window. OK and Return must give back "secret";
// cancelButton and a plain close must give an empty string, never null, and that string is freed
// like the others.
TEST_F(QtPasswordPromptTest, ReturnsWhatWasTypedOnlyAfterOk) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> close;
        const char* expected;
    };
    const Case cases[] = {
        {"OK", [](QWidget* window) { click(window, "okButton"); }, "secret"},
        {"Enter", [](QWidget* window) { QTest::keyClick(window->focusWidget(), Qt::Key_Return); },
         "secret"},
        {"Cancel", [](QWidget* window) { click(window, "cancelButton"); }, ""},
        {"window manager", [](QWidget* window) { window->close(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver([&](QWidget* window) {
            auto* edit = window->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(window->focusWidget(), edit);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            // Typed in the cancelling cases too, so an empty result there shows that the text was
            // discarded and not merely never entered.
            QTest::keyClicks(edit, QStringLiteral("secret"));
            c.close(window);
        });
        char* password = promptPassword();
        EXPECT_TRUE(driver.ran());
        ASSERT_NE(password, nullptr);
        EXPECT_STREQ(password, c.expected);
        freeText(password);
    }
}

TEST_F(QtPasswordPromptTest, TakesPasswordsLongerThanALineEditsUsualLimit) {
    // A QLineEdit holds at most 32767 characters by default, so an edit left at that limit would
    // cut these 40000.
    const QString longPassword(40000, QLatin1Char('k'));
    ModalDriver driver([&](QWidget* window) {
        auto* edit = window->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        ASSERT_NE(edit, nullptr);
        // Insertion obeys the edit's length limit just as typing does, but needs one step in place
        // of 40000 key events.
        edit->insert(longPassword);
        click(window, "okButton");
    });
    char* password = promptPassword();
    EXPECT_TRUE(driver.ran());
    EXPECT_EQ(QString::fromUtf8(password), longPassword);
    freeText(password);
}

}  // namespace
}  // namespace notar2::dialogs::test
