// The list of files to sign and the question window: adding, removing, the duplicate and
// overwrite questions, and the "Don't ask me this question again" box that is never reset.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "WizardTest.h"
#include "qt/ModalDriver.h"

namespace notar2::wizard::test {
namespace {

using notar2::test::ModalDriver;

const QString kDuplicate = QStringLiteral(
    "The file with the same name already exists in the list. Are you sure you want to add it "
    "again?");
const QString kOverwrite = QStringLiteral(
    "The file with the same name already exists. Are you sure you want to overwrite it?");

class WizardFileListTest : public WizardTest {
  public:
    // Starts on the files page with an empty list.
    void SetUp() override {
        writeSettings("[Main]\nShowWelcomeScreen=0\n");
        start();
        next();
        ASSERT_EQ(page(), "TabSheet5");
    }

    void add(const QStringList& chosen) {
        dialogs.openAnswers.push_back(chosen);
        click("bAddFile");
    }

    int selectedRow() { return control<QListWidget>("lb")->currentRow(); }

    // Answers the next question window: ticks or clears the box, then Yes or No.
    std::unique_ptr<ModalDriver> answer(const QString& question, bool dontAskAgain, bool yes) {
        return std::make_unique<ModalDriver>([=](QWidget* window) {
            EXPECT_EQ(window->objectName(), QStringLiteral("TFMultFiles"));
            EXPECT_EQ(window->findChild<QLabel*>("msg")->text(), question);
            auto* box = window->findChild<QCheckBox*>("bDontAgain");
            if (box->isChecked() != dontAskAgain) {
                notar2::test::click(window, "bDontAgain");
            }
            notar2::test::click(window, yes ? "bYes" : "bNo");
        });
    }
};

TEST_F(WizardFileListTest, AddsTheFirstChosenFileAndSelectsTheFirstEntry) {
    EXPECT_FALSE(control<QPushButton>("bDelFile")->isEnabled());
    add({file("a.xml")});
    // Of several files chosen at once only the first is taken.
    add({file("b.txt"), file("c.txt"), file("d.txt")});
    add({file("e.xml")});
    add({file("f.xml")});
    EXPECT_EQ(listed(), (QStringList{file("a.xml"), file("b.txt"), file("e.xml"), file("f.xml")}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(control<QPushButton>("bDelFile")->isEnabled());

    // A cancelled chooser changes nothing.
    add({});
    EXPECT_EQ(listed().size(), 4);

    const FileDialogRequest& request = dialogs.openRequests.front();
    EXPECT_EQ(request.filter, QStringLiteral("All files (*);;XML files (*.xml)"));
    EXPECT_TRUE(request.mustExist);
    EXPECT_TRUE(request.multiple);
}

TEST_F(WizardFileListTest, RemovesTheSelectedEntryAndDisablesRemovingWhenEmpty) {
    add({file("a.xml")});
    add({file("b.xml")});
    control<QListWidget>("lb")->setCurrentRow(1);
    click("bDelFile");
    EXPECT_EQ(listed(), QStringList{file("a.xml")});
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(control<QPushButton>("bDelFile")->isEnabled());

    click("bDelFile");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(control<QPushButton>("bDelFile")->isEnabled());

    next();
    EXPECT_EQ(page(), "TabSheet5");
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("You have to choose at least one file to sign.")});
}

TEST_F(WizardFileListTest, AsksBeforeListingAFileTwice) {
    add({file("a.xml")});
    {
        auto driver = answer(kDuplicate, false, false);
        add({file("a.xml")});
        EXPECT_TRUE(driver->ran());
    }
    EXPECT_EQ(listed(), QStringList{file("a.xml")});
    {
        auto driver = answer(kDuplicate, false, true);
        add({file("a.xml")});
        EXPECT_TRUE(driver->ran());
    }
    EXPECT_EQ(listed(), (QStringList{file("a.xml"), file("a.xml")}));
    {
        // Closing the window by its title bar is No.
        ModalDriver driver([](QWidget* window) { window->close(); });
        add({file("a.xml")});
        EXPECT_TRUE(driver.ran());
    }
    EXPECT_EQ(listed().size(), 2);
    EXPECT_TRUE(form().state().askOnDuplicate);

    // A name differing in case only is another file.
    add({file("A.xml")});
    EXPECT_EQ(listed().size(), 3);
}

TEST_F(WizardFileListTest, DontAskAgainStaysTickedForTheOverwriteQuestion) {
    add({file("a.xml")});
    {
        auto driver = answer(kDuplicate, true, true);
        add({file("a.xml")});
        ASSERT_TRUE(driver->ran());
    }
    EXPECT_FALSE(form().state().askOnDuplicate);
    // Not asked any more.
    add({file("a.xml")});
    EXPECT_EQ(listed().size(), 3);

    // On to the destination page with a destination that exists.
    next();
    next();
    next();
    ASSERT_EQ(page(), "TabSheet4");
    type("edSaveFile", file("out.xml", true));
    {
        // The box still shows the tick left by the duplicate question; No keeps the page.
        ModalDriver driver([](QWidget* window) {
            EXPECT_EQ(window->findChild<QLabel*>("msg")->text(), kOverwrite);
            EXPECT_TRUE(window->findChild<QCheckBox*>("bDontAgain")->isChecked());
            notar2::test::click(window, "bNo");
        });
        next();
        ASSERT_TRUE(driver.ran());
    }
    EXPECT_EQ(page(), "TabSheet4");
    EXPECT_FALSE(form().state().askOnOverwrite);
    // Not asked any more: straight to the summary.
    next();
    EXPECT_EQ(page(), "TabSheet9");
}

TEST_F(WizardFileListTest, OverwriteQuestionYesLeadsToTheSummary) {
    add({file("a.xml")});
    next();
    next();
    next();
    type("edSaveFile", file("out.xml", true));
    {
        auto driver = answer(kOverwrite, false, true);
        next();
        ASSERT_TRUE(driver->ran());
    }
    EXPECT_EQ(page(), "TabSheet9");
    EXPECT_TRUE(form().state().askOnOverwrite);
}

}  // namespace
}  // namespace notar2::wizard::test
