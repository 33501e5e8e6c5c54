// The PIN prompt of a token, through the module's function.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "GuiTest.h"
#include "ModalDriver.h"
#include "ModuleFunctions.h"

namespace notar2::dialogs::test {
namespace {

using QtPinPromptTest = GuiTest;

// Each case sets up its driver, then calls promptPin, whose window the driver checks, fills and
// closes. Two ways of closing accept the PIN and three cancel; unlike the password prompt, a
// cancelled PIN comes back as null and not as an empty string.
TEST_F(QtPinPromptTest, ReturnsThePinOnlyAfterOk) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> close;
        const char* expected;  // null: cancelled
    };
    const Case cases[] = {
        {"OK", [](QWidget* window) { click(window, "okButton"); }, "482915"},
        {"Enter", [](QWidget* window) { QTest::keyClick(window->focusWidget(), Qt::Key_Return); },
         "482915"},
        {"Cancel", [](QWidget* window) { click(window, "cancelButton"); }, nullptr},
        {"window manager", [](QWidget* window) { window->close(); }, nullptr},
        {"Escape", [](QWidget* window) { QTest::keyClick(window->focusWidget(), Qt::Key_Escape); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver([&](QWidget* window) {
            auto* label = window->findChild<QLabel*>(QStringLiteral("pinLabel"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QStringLiteral("Enter PIN for Signing Token:"));
            auto* edit = window->findChild<QLineEdit*>(QStringLiteral("pinEdit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(window->focusWidget(), edit);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            // The digits are entered before every kind of closing, so a null result proves that a
            // cancelled prompt drops what was typed.
            QTest::keyClicks(edit, QStringLiteral("482915"));
            c.close(window);
        });
        char* pin = promptPin("Signing Token");
        EXPECT_TRUE(driver.ran());
        if (c.expected == nullptr) {
            EXPECT_EQ(pin, nullptr);
        } else {
            ASSERT_NE(pin, nullptr);
            EXPECT_STREQ(pin, c.expected);
        }
        // Reached with null after the three cancelling cases, so freeText has to accept null.
        freeText(pin);
    }
}

TEST_F(QtPinPromptTest, ShowsTheLongestTokenLabelWhole) {
    // W is among the widest letters of a proportional font, which makes this close to the widest
    // label a token can give.
    const QString label(32, QLatin1Char('W'));  // tokens name themselves in 32 characters
    ModalDriver driver([&](QWidget* window) {
        auto* shown = window->findChild<QLabel*>(QStringLiteral("pinLabel"));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->text().contains(label));
        // Only the label and its colon are measured, not the words before them, because the text
        // may wrap and leave the label on a line of its own.
        EXPECT_LE(shown->fontMetrics().horizontalAdvance(label + QLatin1Char(':')), shown->width());
        // The height the text needs once wrapped at the present width must fit, or the last line
        // would be cut off.
        EXPECT_LE(shown->heightForWidth(shown->width()), shown->height());
        click(window, "cancelButton");
    });
    // The temporary QByteArray lives until the whole expression ends, so the pointer stays valid
    // while the window is open.
    EXPECT_EQ(promptPin(label.toUtf8().constData()), nullptr);
    EXPECT_TRUE(driver.ran());
}

}  // namespace
}  // namespace notar2::dialogs::test
