// The program's own save chooser, Qt's file dialog on the offscreen platform: a name typed
// without an ending gets that of the filter the user chose, or the request's default.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <ostream>
#include <string>

#include "WizardTest.h"
#include "qt/ModalDriver.h"
#include "ui/QtUserDialogs.h"

namespace notar2::wizard::test {
namespace {

struct Choice {
    const char* name;
    int filterSteps;  // presses of Down in the filter list
    const char* typed;
    const char* chosen;
};

void PrintTo(const Choice& c, std::ostream* out) { *out << c.name; }

class SaveChooser : public WizardTest, public testing::WithParamInterface<Choice> {};

TEST_P(SaveChooser, EndsATypedNameAsTheChosenFilter) {
    const Choice& c = GetParam();
    const FileDialogRequest request{QStringLiteral("XML Files (*.xml);;JSON Files (*.json)"),
                                    QStringLiteral("xml"), false, false};
    notar2::test::ModalDriver driver([&](QWidget* window) {
        auto* filters = window->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(filters, nullptr);
        filters->setFocus();
        for (int step = 0; step < c.filterSteps; ++step) {
            QTest::keyClick(filters, Qt::Key_Down);
        }
        auto* name = window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->setText(file(c.typed));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QtUserDialogs chooser;
    const QString chosen = chooser.saveFile(nullptr, request);
    EXPECT_TRUE(driver.ran());
    EXPECT_EQ(chosen, file(c.chosen));
}

std::string choiceName(const testing::TestParamInfo<Choice>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Choices, SaveChooser,
                         testing::Values(Choice{"FirstFilter", 0, "report", "report.xml"},
                                         Choice{"SecondFilter", 1, "report", "report.json"},
                                         Choice{"TypedEnding", 1, "report.xml", "report.xml"}),
                         choiceName);

}  // namespace
}  // namespace notar2::wizard::test
