// The code-sample buttons of the status page, pressed with the mouse after a real operation:
// each fills the sample window with its variant's text and caption and shows it modally.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "OperationFixture.h"
#include "qt/ModalDriver.h"
#include "samples/CodeSamples.h"

namespace notar2::wizard::test {
namespace {

// One row of the table: the object name of the button to press, the variant it must show and the
// caption expected. The variant is held by reference, so it has to outlive the table.
struct Button {
    const char* name;
    const SampleVariant& variant;
    const char* caption;
};

const Button kButtons[] = {
    {"Button7", kCppSample, "C++ Code"},
    {"bLanCpp", kBcbSample, "C++ Code"},
    {"Button8", kDelphiSample, "Delphi Code"},
    {"bLanPython", kPythonSample, "Python Code"},
    {"bLanCCOM", kCppComSample, "C++ Code"},
    {"bLanDelphi", kDelphiComSample, "Delphi Code"},
    {"bLanJScript", kJScriptSample, "JScript Code"},
    {"bLanVBScript", kVBScriptSample, "VBScript Code"},
    {"bLanPythonCOM", kPythonComSample, "Python Code"},
};

// Puts a newline between lines and none after the last, so "a" and "b" give "a\nb" and an empty
// vector gives an empty string.
QString joined(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) {
        list << QString::fromStdString(line);
    }
    return list.join('\n');
}

class SampleButtonsTest : public OperationTest {
  public:
    std::pair<QString, QString> press(const char* name) { return pressSampleButton(name); }

    // Takes the expected text from generateSample itself, so this checks that a button is tied to
    // its variant and that the wizard passes on the given inputs, not that the wording is right.
    // The tests look for particular fragments for that.
    void expectEachButtonShows(const SampleInputs& inputs) {
        for (const Button& b : kButtons) {
            SCOPED_TRACE(b.name);
            const auto [caption, text] = press(b.name);
            EXPECT_EQ(caption, QLatin1String(b.caption));
            // Compared with the variant as well, so the table and the variant cannot drift apart
            // unnoticed.
            EXPECT_EQ(caption, QLatin1String(b.variant.caption));
            EXPECT_EQ(text, joined(generateSample(b.variant, inputs)));
        }
    }
};

TEST_F(SampleButtonsTest, EachButtonShowsItsSampleOfTheLastSigning) {
    // SignatureType counts only while AdvancedOptions is 1, so both settings are needed for the 2
    // expected in lastSigType below. On a POSIX file system the backslash is an ordinary
    // character, so in\box.xml is one file name.
    startWith({{"in\\box.xml", "<a><b/><c/></a>"}}, "AdvancedOptions=1\n", "SignatureType=2\n");
    walkToSummary([&] { pick({"Object", "a", "c"}, true); });
    run();
    ASSERT_EQ(status(), signedStatus());
    // The COM sample of this pairing does not exist.
    EXPECT_FALSE(control<QPushButton>("bLanCppCOM")->isEnabled());

    SampleInputs inputs;
    inputs.lastOperation = kLastXmlDocument;
    inputs.lastFileNames = path("in\\box.xml").toStdString();
    inputs.lastNodePaths = "0;1;X;0;X;@";
    inputs.lastSigType = 2;
    inputs.allXml = true;
    expectEachButtonShows(inputs);

    // The file name's backslash is doubled where the sample's language escapes it.
    const QString cpp = press("Button7").second;
    // The literal stands for two backslashes, the one in the Delphi check below for a single one.
    // Neither form contains the other, so the two checks tell them apart.
    EXPECT_TRUE(cpp.contains("in\\\\box.xml")) << cpp.toStdString();
    EXPECT_TRUE(cpp.contains("prop.xmlNodePaths = \"0;1;X;0;X;@\";"));
    EXPECT_TRUE(press("Button8").second.contains("in\\box.xml"));
}

TEST_F(SampleButtonsTest, AfterAPasswordSigningTheSamplesNeverShowThePassword) {
    startWith({{"notes.txt", "notes"}}, "KeyType=1\n");
    // Queued before the walk, since a password box that finds no scripted answer fails the test.
    dialogs.passwords.push_back("correct horse");
    walkToSummary();
    run();
    ASSERT_EQ(status(), signedStatus());
    SampleInputs inputs;
    inputs.lastOperation = kLastSingleFile;
    inputs.lastFileNames = path("notes.txt").toStdString();
    inputs.password = "correct horse";
    inputs.hmacChosen = true;
    expectEachButtonShows(inputs);
    // The comparison above gives generateSample the same password, so it would also pass if both
    // texts held it; only this direct search shows that neither does.
    for (const Button& b : kButtons) {
        EXPECT_FALSE(press(b.name).second.contains("correct horse")) << b.name;
    }
    EXPECT_TRUE(press("bLanJScript").second.contains(kPasswordPlaceholder));
}

TEST_F(SampleButtonsTest, AfterAVerificationEverySampleVerifies) {
    startWith({{"notes.txt", "notes"}});
    walkToSummary();
    run();
    ASSERT_EQ(status(), signedStatus());
    next();
    // Switches from signing to verifying, so the next page asks for the file to verify.
    click("RadioButton2");
    next();
    type("edValidateFile", path("signed.xml"));
    next();
    click("cbCheckCRL");
    run();
    // The certificate names no revocation list, so the verdict itself is not the point here.
    ASSERT_EQ(page(), "TabSheet11");
    SampleInputs inputs;
    inputs.lastOperation = kLastVerification;
    // What the last signing recorded stays; the file comes from the verification page.
    inputs.lastFileNames = path("notes.txt").toStdString();
    inputs.validateFile = path("signed.xml").toStdString();
    inputs.checkCrl = true;
    expectEachButtonShows(inputs);
    EXPECT_TRUE(press("bLanVBScript").second.contains("True"));
}

TEST_F(SampleButtonsTest, ControlASelectsTheWholeSample) {
    startWith({{"notes.txt", "notes"}});
    walkToSummary();
    run();
    QString selected;
    QString all;
    // Has to exist before the click: the sample window is modal, so the callback must read the
    // memo and close the window while it is open.
    notar2::test::ModalDriver driver([&](QWidget* window) {
        auto* memo = window->findChild<QPlainTextEdit*>(QStringLiteral("mCode"));
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        // The selection separates lines with the paragraph separator.
        selected = memo->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n');
        all = memo->toPlainText();
        window->close();
    });
    click("Button7");
    // Without a run both strings stay empty and would compare equal.
    ASSERT_TRUE(driver.ran());
    EXPECT_FALSE(all.isEmpty());
    EXPECT_EQ(selected, all);
}

}  // namespace
}  // namespace notar2::wizard::test
