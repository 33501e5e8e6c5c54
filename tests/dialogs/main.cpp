// The dialogs' tests run on Qt's offscreen platform, without a display.  Each test makes its
// own application (GuiTest.h), so that one test can also run without any.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
