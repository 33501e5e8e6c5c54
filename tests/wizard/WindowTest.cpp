// The main window as the user meets it: its controls with their names and texts, its size,
// the pages behind a hidden tab row, Help, F1 and the web link.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include "WizardTest.h"
#include "window/RadioGroup.h"

namespace notar2::wizard::test {
namespace {

using WizardWindowTest = WizardTest;

// This test does not call start(). form() makes the window without showing it, so the texts
// compared are those it has before it is first shown.
TEST_F(WizardWindowTest, ControlsCarryTheirNamesAndTexts) {
    struct Control {
        const char* name;
        const char* text;
    };
    // The names are Qt object names and the texts must match exactly, spaces included, as in
    // "Welcome to " and " Status ". No text here is empty, which the comparison below relies on.
    const Control controls[] = {
        {"Button2", "Exit"},
        {"Button1", "Help"},
        {"bBack", "< Back"},
        {"bNext", "Next >"},
        {"Label9", "Welcome to "},
        {"Label10", "VARNOK Notar v2.0,"},
        {"StaticText1",
         "a toolkit for digitally signing files and verifying signatures according to "
         "XML-Signature. Press button 'Next' to start using it."},
        {"Label13",
         "The most important part of Notar2 toolkit is Notar2.dll file. It allows you to easily "
         "integrate XML Signature capabilities into your projects. You can find more info in the "
         "help. This wizard will demonstrate to you some of its capabilities."},
        {"cbWelcome", "Do not show this welcome screen in the future"},
        {"RadioButton1", "Sign one or more files"},
        {"RadioButton3", "Sign URL"},
        {"RadioButton2", "Verify signature"},
        {"Label3", "Add files to sign:"},
        {"bAddFile", "Add File..."},
        {"bDelFile", "Remove File"},
        {"RadioGroup1Item0", "Sign using defaults (enveloped signature type)"},
        {"RadioGroup1Item1", "Choose signature type"},
        {"gbSigType", "Choose signature type"},
        {"rbDetached", "Detached"},
        {"rbEnveloped", "Enveloped"},
        {"rbEnveloping", "Enveloping"},
        {"rgSave", "Select saving option"},
        {"rgSaveItem0", "Save signature in separate file"},
        {"rgSaveItem1", "Add signature to the source file"},
        {"RadioGroup2Item0", "Sign using certificate"},
        {"RadioGroup2Item1", "Sign using password (HMAC)"},
        {"Label6", "Select file to save result:"},
        {"bSaveFile", "..."},
        {"Label12", "URL to sign:"},
        {"Label4", "Choose file to verify signature:"},
        {"Button6", "..."},
        {"lblChoosed", "You have chosen:"},
        {"cbCheckCRL", "Check certificate revocation status"},
        {"gbStatus", " Status "},
        {"gbDllSamples", " Show code samples for DLL "},
        {"gbComSamples", " Show code samples for COM "},
        {"bLanPython", "Python"},
        {"bLanPythonCOM", "Python"},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        // The lookup asks for a plain QObject because the controls are of several classes. A
        // missing control ends the whole test here, with the trace above giving its name.
        QObject* control = form().findChild<QObject*>(QLatin1String(c.name));
        ASSERT_NE(control, nullptr);
        // The text stays empty for a control that is neither a label, a button nor a group box.
        // Since every expected text has characters in it, such a control fails the comparison
        // instead of slipping through.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // QAbstractButton takes in push buttons, radio buttons and check boxes alike, so one
            // branch serves them all.
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            text = button->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            text = group->title();
        }
        EXPECT_EQ(text, QLatin1String(c.text));
    }
    // Only the beginning is compared, so the example that follows "e.g. " can differ without
    // failing the test.
    EXPECT_TRUE(control<QLabel>("Label8")->text().startsWith(
        "Please, enter the URL of the resource you intend to sign. Please, always include the "
        "protocol at the beginning with full path terminating with \"/\", when signing default "
        "Web resource, e.g. "));
    // These controls need only exist and be widgets. The check does not stop at the first failure,
    // so one run reports every name that is absent.
    for (
        const char* name :
        {"lb",          "tvNodes",          "edSaveFile",       "edURL",           "edValidateFile",
         "mChoosed",    "lblFinish",        "lblSelectNodes",   "lblXMLFileName",  "lblProgress",
         "lblStatus",   "lblStatusErrCode", "lblStatusErrDesc", "lblStatusErrMsg", "Button7",
         "bLanCpp",     "Button8",          "bLanCCOM",         "bLanCppCOM",      "bLanDelphi",
         "bLanJScript", "bLanVBScript",     "bLanPython",       "bLanPythonCOM",   "Panel1",
         "Panel2",      "lblCaption"}) {
        EXPECT_NE(form().findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    }
}

TEST_F(WizardWindowTest, ShowsOnePageAtATimeBehindAHiddenTabRow) {
    start();
    EXPECT_EQ(form().size(), QSize(536, 385));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(form().minimumSize(), form().maximumSize());
    EXPECT_TRUE(form().windowTitle().startsWith("Notar v2.0"));
    auto* pc = control<QTabWidget>("pc");
    // A widget in a window that is not shown counts as not visible, so this check says something
    // about the tab row only because start() came first.
    EXPECT_FALSE(pc->tabBar()->isVisible());
    // The loop below calls through widget(number), which is null past the last page, so a wrong
    // count has to stop the test here.
    ASSERT_EQ(pc->count(), 14);
    for (int number = 0; number < 14; ++number) {
        // A page's index equals the number in its name: index 3 must hold TabSheet3. Moving a page
        // in the tab widget without renaming it breaks this.
        EXPECT_EQ(pc->widget(number)->objectName(), QStringLiteral("TabSheet%1").arg(number));
    }
    // The question and code windows belong to the fixture and are checked as they were made,
    // without being opened.
    EXPECT_EQ(multFiles.windowTitle(), "Warning");
    EXPECT_EQ(multFiles.size(), QSize(354, 116));
    EXPECT_EQ(code.windowTitle(), "Code");
    EXPECT_EQ(code.size(), QSize(621, 627));
}

TEST_F(WizardWindowTest, HelpButtonAndF1OpenTheHelpAndTheLinkOpensTheWebSite) {
    // The settings have to be written before start(), because showing the window is what reads
    // them.
    writeSettings("[Main]\nShowWelcomeScreen=1\n");
    start();
    const QUrl help = QUrl::fromLocalFile(helpPath());
    click("Button1");
    // The count is asserted before each back(), which must not be called on an empty list. It also
    // tells the steps apart: F1 opens the same address as the button, so only the count going from
    // 1 to 2 shows that F1 did anything.
    ASSERT_EQ(dialogs.opened.size(), 1U);
    EXPECT_EQ(dialogs.opened.back(), help);

    // F1 released anywhere in the window, here over a check box.
    QTest::keyRelease(control<QCheckBox>("cbWelcome"), Qt::Key_F1);
    ASSERT_EQ(dialogs.opened.size(), 2U);
    EXPECT_EQ(dialogs.opened.back(), help);

    auto* link = control<QLabel>("Label10");
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    ASSERT_EQ(dialogs.opened.size(), 3U);
    EXPECT_EQ(dialogs.opened.back().scheme(), "https");
    // The tool tip has to be the very address that the click opened, so the two cannot drift
    // apart.
    EXPECT_EQ(link->toolTip(), dialogs.opened.back().toString());
}

// Return is sent to a radio button and then to a line edit, so the key must work as Next from
// either kind of control. Nothing is clicked or typed in between: the first press leads to
// TabSheet3, and the second, from edURL, to TabSheet13, the last of the fourteen pages.
TEST_F(WizardWindowTest, EnterPressesNext) {
    writeSettings("[Main]\nShowWelcomeScreen=0\nValidateAction=2\n");
    start();
    QTest::keyClick(control<QWidget>("RadioButton3"), Qt::Key_Return);
    EXPECT_EQ(page(), "TabSheet3");
    QTest::keyClick(control<QWidget>("edURL"), Qt::Key_Return);
    EXPECT_EQ(page(), "TabSheet13");
}

}  // namespace
}  // namespace notar2::wizard::test
