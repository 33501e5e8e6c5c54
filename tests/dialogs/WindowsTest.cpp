// What every window shares: its title, its fixed size and how it stands among the others.
#include <gtest/gtest.h>

#include <QWidget>

#include <functional>

#include "GuiTest.h"
#include "ModalDriver.h"
#include "ModuleFunctions.h"

namespace notar2::dialogs::test {
namespace {

// One row is enough for the picker here, as only its window is examined and nothing is chosen.
const Notar2CertificateRow kRow = {"Alice Example", "Example Root CA", "31.03.2027", "01"};
const Notar2StatusLine kLines[] = {{"Signature", NOTAR2_STATE_GOOD},
                                   {"Certificate", NOTAR2_STATE_GOOD},
                                   {"Revocation", NOTAR2_STATE_GOOD},
                                   {"Document", NOTAR2_STATE_GOOD}};

using QtWindowsTest = GuiTest;

// Each case wraps the call that opens one window, so a single driver can check title, size, flags
// and modality for all of them and then close it. Closing lets the wrapped call return, after
// which driver.ran() confirms that the checks took place at all.
TEST_F(QtWindowsTest, HaveTheirTitleSizeAndPlace) {
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* title;
        QSize size;  // pixels of 276 x 198 units and so on
        bool staysOnTop;
    };
    const Case cases[] = {
        {"picker",
         [] { pickCertificate(&kRow, 1, nullptr); },
         "Select Certificate",
         {414, 322},
         true},
        {"status, three lines",
         [] { showStatus(kLines, 3, nullptr, nullptr); },
         "Status",
         {414, 187},
         true},
        {"status, four lines",
         [] { showStatus(kLines, 4, nullptr, nullptr); },
         "Status",
         {414, 215},
         true},
        {"password", [] { freeText(promptPassword()); }, "Notar 2.0", {279, 93}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver([&](QWidget* window) {
            EXPECT_EQ(window->windowTitle(), QLatin1String(c.title));
            EXPECT_EQ(window->size(), c.size);
            // Minimum and maximum both equal to the size are what keep the user from resizing the
            // window.
            EXPECT_EQ(window->minimumSize(), c.size);
            EXPECT_EQ(window->maximumSize(), c.size);
            // Compared with a value for each case, because the password prompt must not stay on
            // top while the other windows must.
            EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.staysOnTop);
            EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
            window->close();
        });
        c.show();
        EXPECT_TRUE(driver.ran());
    }
}

}  // namespace
}  // namespace notar2::dialogs::test
