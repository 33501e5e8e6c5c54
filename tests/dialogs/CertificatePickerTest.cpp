// The certificate picker, through the module's function, as the engine calls it.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "GuiTest.h"
#include "ModalDriver.h"
#include "ModuleFunctions.h"

namespace notar2::dialogs::test {
namespace {

// Drives the certificate picker through pickCertificate and checks what it lists, what it asks the
// engine and how it reports being closed. That call blocks while the window is open, so each test
// first sets up a ModalDriver whose function works the window from inside the call. An Engine
// object stands in for the caller, recording the rows passed to its callbacks and giving a chosen
// answer. Driver functions must end by closing the window, and the results are checked once
// pickCertificate has returned.
const Notar2CertificateRow kRows[] = {
    {"Alice Example", "Example Root CA", "31.03.2027", "01 a4 7c"},
    {"Bob Example", "Example Issuing CA", "15.11.2026", "7f 3c 02"},
    {"Carol Example", "Example Issuing CA", "01.12.2025", "0b 12 9e"},
};

// The engine's side: which rows it was called with, and what it answers.
struct Engine {
    // Nonzero lets OK close the picker; 0 means the certificate was not found and keeps the window
    // open.
    int acceptAnswer = 1;
    std::vector<int> accepted;
    std::vector<int> shown;

    // The table carries a pointer to this object, so the Engine must stay in place and alive until
    // pickCertificate returns. The lambdas capture nothing, which lets them convert to plain
    // function pointers; they reach the object through the context argument.
    Notar2PickerCallbacks callbacks() {
        return {
            this,
            [](void* context, int row) {
                auto* engine = static_cast<Engine*>(context);
                engine->accepted.push_back(row);
                return engine->acceptAnswer;
            },
            [](void* context, int row) { static_cast<Engine*>(context)->shown.push_back(row); }};
    }
};

// Finds the list by its object name; the result is null if no child has that name and type.
QTreeWidget* certificateList(QWidget* window) {
    return window->findChild<QTreeWidget*>(QStringLiteral("certificateList"));
}

using QtCertificatePickerTest = GuiTest;

TEST_F(QtCertificatePickerTest, ListsEveryRowInOrder) {
    // More rows than a list of a fixed length would hold.
    std::vector<std::string> texts;
    // All 1000 strings are made before any pointer to them is taken, since a growing vector moves
    // its strings and would leave earlier c_str pointers dangling.
    for (int i = 0; i < 250; ++i) {
        for (const char* column : {"to", "by", "date", "serial"}) {
            texts.push_back(std::string(column) + " " + std::to_string(i));
        }
    }
    std::vector<Notar2CertificateRow> rows;
    // Four strings make one row: i = 8 starts row 2, with "to 2", "by 2", "date 2" and "serial 2".
    for (size_t i = 0; i < texts.size(); i += 4) {
        rows.push_back(
            {texts[i].c_str(), texts[i + 1].c_str(), texts[i + 2].c_str(), texts[i + 3].c_str()});
    }
    Engine engine;
    const Notar2PickerCallbacks callbacks = engine.callbacks();

    // Has to exist before pickCertificate is called, because the test gets no further turn until
    // the window closes.
    ModalDriver driver([&](QWidget* window) {
        QTreeWidget* list = certificateList(window);
        ASSERT_NE(list, nullptr);
        QTreeWidgetItem* header = list->headerItem();
        const char* titles[] = {"Issued to", "Issued by", "Expiration Date", "Serial No"};
        const int widths[] = {100, 100, 100, 80};
        ASSERT_EQ(list->columnCount(), 4);
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(header->text(column), QLatin1String(titles[column]));
            EXPECT_EQ(list->columnWidth(column), widths[column]);
        }
        // The alignment value also holds vertical bits, so these are masked off before comparing.
        EXPECT_EQ(list->header()->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        EXPECT_FALSE(list->rootIsDecorated());
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

        // Fatal on a mismatch, as the loop below indexes texts by row and would run past its end
        // if the list were longer.
        ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(rows.size()));
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            for (int column = 0; column < 4; ++column) {
                // Undoes the flat layout: row 2, column 3 is texts[11], "serial 2".
                EXPECT_EQ(list->topLevelItem(row)->text(column).toStdString(),
                          texts[static_cast<size_t>(row * 4 + column)]);
            }
        }
        click(window, "cancelButton");
    });
    pickCertificate(rows.data(), static_cast<int>(rows.size()), &callbacks);
    // Without this the test would pass when no window appeared, since the checks inside the driver
    // would never have run.
    EXPECT_TRUE(driver.ran());
}

TEST_F(QtCertificatePickerTest, OkAsksTheEngineAboutTheSelectedRow) {
    struct Case {
        const char* name;
        int selectedRow;  // -1: none
        int acceptAnswer;
        std::vector<int> expectedAccepted;
        bool closesOnOk;
    };
    // The three ways OK can go: the engine accepts the row and the window closes; nothing is
    // selected, so the engine is not asked and the window stays; the engine is asked, answers 0,
    // and the window stays.
    const Case cases[] = {
        {"second row, found", 1, 1, {1}, true},
        {"no selection", -1, 1, {}, false},
        {"second row, not found", 1, 0, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        engine.acceptAnswer = c.acceptAnswer;
        const Notar2PickerCallbacks callbacks = engine.callbacks();
        bool openAfterOk = false;

        ModalDriver driver([&](QWidget* window) {
            if (c.selectedRow >= 0) {
                clickRow(certificateList(window), c.selectedRow);
            }
            click(window, "okButton");
            // Read right after the click and before Cancel, which would hide the difference
            // between the cases.
            openAfterOk = window->isVisible();
            // A picker that OK did not close still has to be ended, or pickCertificate would not
            // return. This is why the expected outcome for those cases is NOTAR2_PICKER_CANCEL.
            if (openAfterOk) {
                click(window, "cancelButton");
            }
        });
        const int outcome = pickCertificate(kRows, 3, &callbacks);

        EXPECT_TRUE(driver.ran());
        EXPECT_EQ(engine.accepted, c.expectedAccepted);
        EXPECT_EQ(openAfterOk, !c.closesOnOk);
        EXPECT_EQ(outcome, c.closesOnOk ? NOTAR2_PICKER_OK : NOTAR2_PICKER_CANCEL);
    }
}

TEST_F(QtCertificatePickerTest, ReportsHowItWasClosed) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> close;
        int expectedOutcome;
    };
    // The Cancel button has an outcome of its own, while Escape and closing the window both report
    // NOTAR2_PICKER_CLOSED.
    const Case cases[] = {
        {"Cancel", [](QWidget* window) { click(window, "cancelButton"); }, NOTAR2_PICKER_CANCEL},
        {"Escape", [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); },
         NOTAR2_PICKER_CLOSED},
        {"window manager", [](QWidget* window) { window->close(); }, NOTAR2_PICKER_CLOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        const Notar2PickerCallbacks callbacks = engine.callbacks();
        ModalDriver driver([&](QWidget* window) {
            // A row is selected first, so the empty accepted list below shows that closing does
            // not ask the engine even when there is something to ask about.
            clickRow(certificateList(window), 0);
            c.close(window);
        });
        EXPECT_EQ(pickCertificate(kRows, 3, &callbacks), c.expectedOutcome);
        EXPECT_TRUE(driver.ran());
        EXPECT_TRUE(engine.accepted.empty());
    }
}

TEST_F(QtCertificatePickerTest, ShowCertificateShowsTheSelectedRow) {
    struct Case {
        const char* name;
        int selectedRow;  // -1: none
        std::vector<int> expectedShown;
    };
    // The engine gets the zero-based row, so the third row is 2; with no selection it is not
    // called at all.
    const Case cases[] = {
        {"third row", 2, {2}},
        {"no selection", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        const Notar2PickerCallbacks callbacks = engine.callbacks();
        bool openAfterShow = false;
        ModalDriver driver([&](QWidget* window) {
            if (c.selectedRow >= 0) {
                clickRow(certificateList(window), c.selectedRow);
            }
            click(window, "showCertificateButton");
            // Showing a certificate must leave the picker open, with or without a selection, so
            // this is read before Cancel ends the dialog.
            openAfterShow = window->isVisible();
            click(window, "cancelButton");
        });
        EXPECT_EQ(pickCertificate(kRows, 3, &callbacks), NOTAR2_PICKER_CANCEL);
        EXPECT_TRUE(driver.ran());
        EXPECT_EQ(engine.shown, c.expectedShown);
        EXPECT_TRUE(openAfterShow);
        // Showing a row must not count as accepting it.
        EXPECT_TRUE(engine.accepted.empty());
    }
}

}  // namespace
}  // namespace notar2::dialogs::test
