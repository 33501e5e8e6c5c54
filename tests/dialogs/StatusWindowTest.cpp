// The status window in its three- and four-line forms, through the module's function.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>

#include <string>
#include <vector>

#include "GuiTest.h"
#include "ModalDriver.h"
#include "ModuleFunctions.h"

namespace notar2::dialogs::test {
namespace {

// Each state and the icon it shows; 7 stands for any state without one.
struct StateIcon {
    int state;
    const char* icon;
};
// The test below indexes this table modulo 4 and starts once from each entry, so a new row needs
// those numbers changed too. An empty icon name means that the label carries no pixmap.
const StateIcon kStateIcons[] = {
    {NOTAR2_STATE_GOOD, "good"},
    {NOTAR2_STATE_BAD, "bad"},
    {NOTAR2_STATE_UNDETERMINED, "undetermined"},
    {7, ""},
};

using QtStatusWindowTest = GuiTest;

// For both forms and each starting state the test builds the lines, opens the window through
// showStatus and compares every label with the table from inside the driver. Three starts would
// not do: with four states, each line meets each state only after four.
TEST_F(QtStatusWindowTest, ShowsEachLineWithTheIconOfItsState) {
    struct Form {
        int lineCount;
        int iconSize;
    };
    // The icons of the three-line form are 26 pixels square, those of the four-line form 32.
    for (const Form form : {Form{3, 26}, Form{4, 32}}) {
        // Every state on every line: the lines take the states in turn, from each start.
        for (int start = 0; start < 4; ++start) {
            SCOPED_TRACE(std::to_string(form.lineCount) + " lines from state " +
                         std::to_string(kStateIcons[start].state));
            std::vector<std::string> texts;
            std::vector<Notar2StatusLine> lines;
            for (int i = 0; i < form.lineCount; ++i) {
                // The markup must reach the label unchanged, neither stripped nor escaped.
                texts.push_back("Line " + std::to_string(i + 1) + " <b>as typed</b>");
            }
            // A second loop, because the records point into the strings: a push_back that makes
            // the vector grow moves them, and the characters of a short string move along with it.
            for (int i = 0; i < form.lineCount; ++i) {
                // Starting at 2, three lines take entries 2, 3 and 0: undetermined, the state
                // without an icon, and good.
                lines.push_back({texts[i].c_str(), kStateIcons[(start + i) % 4].state});
            }

            ModalDriver driver([&](QWidget* window) {
                for (int i = 0; i < form.lineCount; ++i) {
                    const StateIcon& expected = kStateIcons[(start + i) % 4];
                    const QString number = QString::number(i + 1);
                    auto* icon = window->findChild<QLabel*>("statusIcon" + number);
                    auto* text = window->findChild<QLabel*>("statusText" + number);
                    ASSERT_NE(icon, nullptr);
                    ASSERT_NE(text, nullptr);
                    EXPECT_EQ(text->text().toStdString(), texts[i]);
                    EXPECT_EQ(icon->property("icon").toString(), QLatin1String(expected.icon));
                    const QPixmap pixmap = icon->pixmap();
                    if (*expected.icon == '\0') {
                        EXPECT_TRUE(pixmap.isNull());
                    } else {
                        EXPECT_EQ(pixmap.size(), QSize(form.iconSize, form.iconSize));
                        // The label is exactly as large as its picture, so the icon is neither
                        // cropped nor padded.
                        EXPECT_EQ(icon->size(), pixmap.size());
                    }
                }
                // The fourth line and the certificate button come together: the three-line form
                // must have neither.
                EXPECT_EQ(window->findChild<QLabel*>("statusIcon4") != nullptr,
                          form.lineCount == 4);
                EXPECT_EQ(window->findChild<QWidget*>("showCertificateButton") != nullptr,
                          form.lineCount == 4);
                click(window, "okButton");
                // Checked while still inside the driver: OK has to hide the window at once, not
                // only when showStatus returns.
                EXPECT_FALSE(window->isVisible());
            });
            showStatus(lines.data(), form.lineCount, nullptr, nullptr);
            EXPECT_TRUE(driver.ran());
        }
    }
}

TEST_F(QtStatusWindowTest, FourLineFormShowsTheCertificateOnRequest) {
    const Notar2StatusLine lines[] = {{"Signature", NOTAR2_STATE_GOOD},
                                      {"Certificate", NOTAR2_STATE_GOOD},
                                      {"Revocation", NOTAR2_STATE_UNDETERMINED},
                                      {"Document", NOTAR2_STATE_GOOD}};
    struct Case {
        const char* name;
        bool withCallback;
    };
    for (const Case c : {Case{"with a callback", true}, Case{"without", false}}) {
        SCOPED_TRACE(c.name);
        int shown = 0;
        bool openAfterShow = false;
        ModalDriver driver([&](QWidget* window) {
            click(window, "showCertificateButton");
            // Read between the two clicks, since asking for the certificate must leave the status
            // window open until OK.
            openAfterShow = window->isVisible();
            click(window, "okButton");
        });
        // A lambda that captures nothing converts to a plain function pointer, so the counter has
        // to travel through the context argument.
        void (*callback)(void*) = [](void* context) { ++*static_cast<int*>(context); };
        // The context is passed in both cases; with a null callback the button must still work and
        // the count stays 0.
        showStatus(lines, 4, &shown, c.withCallback ? callback : nullptr);
        EXPECT_TRUE(driver.ran());
        EXPECT_TRUE(openAfterShow);
        EXPECT_EQ(shown, c.withCallback ? 1 : 0);
    }
}

}  // namespace
}  // namespace notar2::dialogs::test
