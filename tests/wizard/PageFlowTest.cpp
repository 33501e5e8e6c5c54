// Walks through the pages with the real buttons: where each press leads, what the caption
// band and the Next button say, what the summary lists, and which operation it would start.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "WizardTest.h"
#include "window/RadioGroup.h"

namespace notar2::wizard::test {
namespace {

// A listed file in the scratch folder; XML documents get elements for the node page to show.
QString listedFile(WizardTest& t, const QString& name) {
    // Non-XML names get their path from file() alone; the write below is for XML documents.
    const QString path = t.file(name.toStdString());
    // endsWith compares case, so "A.XML" gets no elements here, which suits the test that expects
    // it not to count as an XML document.
    if (name.endsWith(QLatin1String(".xml"))) {
        t.scratch.write(name.toStdString(), "<a><b/><c><d/><e/></c></a>");
    }
    return path;
}

// The settings of a walk: the list of files and the choices restored at start.
std::string settingsWith(const QStringList& files, const std::string& more = {}) {
    // Keys count from 1 while the list counts from 0: {"a.xml", "b.xml"} gives FilesToSignCount=2,
    // FileToSign1 and FileToSign2. The text in `more` goes last, so lines before any new section
    // header in it still belong to [Main]; a caller must put [Main] keys such as KeyType ahead of
    // a header like [AdvancedOptions].
    std::string text =
        "[Main]\nShowWelcomeScreen=0\nFilesToSignCount=" + std::to_string(files.size()) + "\n";
    for (int i = 0; i < files.size(); ++i) {
        text += "FileToSign" + std::to_string(i + 1) + "=" + files.at(i).toStdString() + "\n";
    }
    return text + more;
}

// One press and what must be seen afterwards. The strings describe the page reached, not the page
// left, so the same step can be reused from different pages: kToKeyType works after the advanced
// options as well as after the node page.
struct Step {
    std::function<void(WizardTest&)> act;  // what the user does, ending with Next or Back
    const char* page;
    const char* caption;
    // Steps are filled in by position, so a step that supplies `check` has to spell out this text
    // too, even when it is the default.
    const char* next = "Next >";
    // An empty function means there is nothing more to check. The walk tests it before calling,
    // since calling an empty std::function throws.
    std::function<void(WizardTest&)> check = nullptr;  // more to see on the page reached
};

// One row of the table that drives the parameterized test. The text pointers are not copied, so
// they must point to string literals or other storage that outlives the test run.
struct Walk {
    const char* name;
    QStringList files;  // names in the scratch folder
    std::string settings;
    std::vector<Step> forward;  // from "Choose action" to the summary
    // The table is built without a fixture at hand, so the scratch path is not known yet; the test
    // body replaces the marker just before comparing.
    QStringList summary;        // "{dir}" stands for the scratch folder
    Operation operation;
    std::vector<const char*> backPages;  // pages that Back walks through from the summary
};

// googletest finds this overload through the namespace of Walk and prints the name for a failing
// parameter instead of a dump of the object's bytes.
void PrintTo(const Walk& walk, std::ostream* out) { *out << walk.name; }

const auto pressNext = [](WizardTest& t) { t.next(); };
const auto pressBack = [](WizardTest& t) { t.back(); };

// The list is captured by value because the returned function runs long after this call has ended.
// The clicks happen in list order, and Next comes last because it acts on the choices made.
std::function<void(WizardTest&)> clickThenNext(std::vector<const char*> names) {
    return [names](WizardTest& t) {
        for (const char* name : names) {
            t.click(name);
        }
        t.next();
    };
}

// The destination file and Next; the file does not exist, so nothing is asked.
const auto destinationThenNext = [](WizardTest& t) {
    // The name must stay "out.xml": signSummary() and the URL walk expect that same file in the
    // summary.
    t.type("edSaveFile", t.file("out.xml"));
    t.next();
};

// Builds a check for the node page, used to tell apart the visits when several documents are
// walked one after another. The pointer is captured, not the text, so pass a literal.
std::function<void(WizardTest&)> nodeFile(const char* name) {
    return [name](WizardTest& t) {
        EXPECT_EQ(t.control<QLabel>("lblXMLFileName")->text(),
                  QStringLiteral("XML file name: ") + QLatin1String(name));
    };
}

// The enveloped walk expects the single-node prompt. The walk that adds a detached signature to
// the source expects the one for multiple nodes.
std::function<void(WizardTest&)> nodePrompt(bool single) {
    return [single](WizardTest& t) {
        EXPECT_EQ(
            t.control<QLabel>("lblSelectNodes")->text(),
            single ? QStringLiteral("Select node to sign:")
                   : QStringLiteral("Select node(s) to sign (hold CTRL for multiple selection):"));
    };
}

// Looks at the first item of the group, whose wording depends on which files are listed; the three
// possible texts are the constants above walks().
std::function<void(WizardTest&)> defaultsItem(const char* text) {
    return [text](WizardTest& t) {
        EXPECT_EQ(t.control<RadioGroup>("RadioGroup1")->itemText(0), QLatin1String(text));
    };
}

// These shared steps copy the lambdas defined above them. Namespace-scope objects in one source
// file are initialized from top to bottom, so keep the helpers ahead of the steps that use them.
const Step kToFiles{pressNext, "TabSheet5", "Choose file(s) to sign"};
const Step kToKeyType{pressNext, "TabSheet13", "Choose key type"};
const Step kToDestination{pressNext, "TabSheet4", "Select destination file"};
// The summary is where the Next button changes its text, here to "Sign"; the verification walk
// expects "Verify" in its place.
const Step kToSummary{destinationThenNext, "TabSheet9", "Finish", "Sign"};
// Picking the second item turns down the defaults, so Next leads to the signature type page
// instead of straight to the key type.
const Step kToSigType{clickThenNext({"RadioGroup1Item1"}), "TabSheet6", "Choose signature type"};

// A function rather than a constant because the expected defaults text differs between walks. The
// check runs on arrival, before a later step clicks in the group.
Step toAdvanced(const char* defaultsText) {
    return {pressNext, "TabSheet2", "Set advanced options", "Next >", defaultsItem(defaultsText)};
}

// Builds the exact lines of a signing summary: a heading, then its entries with a " - " prefix.
// For {"a.xml"} and "Enveloped" that is six lines, the second being " - {dir}/a.xml". The trailing
// spaces in the headings belong to the expected text.
QStringList signSummary(const QStringList& files, const char* type) {
    QStringList lines{"1. File(s) to sign: "};
    for (const QString& f : files) {
        lines << " - {dir}/" + f;
    }
    return lines << "2. File to save signature: "
                 << " - {dir}/out.xml"
                 << "3. Type of signature: " << QStringLiteral(" - ") + QLatin1String(type);
}

// Which text applies follows from the list: one XML file gives enveloped, several files that are
// all XML give enveloping, and a list with a file that is not XML gives detached.
const char* const kEnvelopedDefaults = "Sign using defaults (enveloped signature)";
const char* const kEnvelopingDefaults = "Sign using defaults (enveloping signature)";
const char* const kDetachedDefaults = "Sign using defaults (detached signature)";

// In each row the back pages are the forward pages in reverse, without the summary and ending at
// "TabSheet1". The node page is the exception: visited once per XML document going forward, it
// appears once going back, so b.xml and d.xml take two forward steps but one back entry.
std::vector<Walk> walks() {
    // The operation depends on both the files and the choices. More than one file gives
    // SeveralFiles whatever the type. One XML file gives XmlDocument when enveloped or when a
    // detached signature is added to the source, but SingleFile when the detached signature goes
    // to a separate file.
    return {
        {"one XML file with the defaults",
         {"a.xml"},
         {},
         {kToFiles, toAdvanced(kEnvelopedDefaults), kToKeyType, kToDestination, kToSummary},
         signSummary({"a.xml"}, "Enveloped"),
         Operation::XmlDocument,
         {"TabSheet4", "TabSheet13", "TabSheet2", "TabSheet5", "TabSheet1"}},
        {"one file that is not XML, with the defaults",
         {"a.txt"},
         {},
         {kToFiles, toAdvanced(kDetachedDefaults), kToKeyType, kToDestination, kToSummary},
         signSummary({"a.txt"}, "Detached"),
         Operation::SingleFile,
         {"TabSheet4", "TabSheet13", "TabSheet2", "TabSheet5", "TabSheet1"}},
        {"several XML files with the defaults",
         {"a.xml", "b.xml"},
         {},
         {kToFiles, toAdvanced(kEnvelopingDefaults), kToKeyType, kToDestination, kToSummary},
         signSummary({"a.xml", "b.xml"}, "Enveloping"),
         Operation::SeveralFiles,
         {"TabSheet4", "TabSheet13", "TabSheet2", "TabSheet5", "TabSheet1"}},
        {"XML and other files with the defaults",
         {"a.xml", "b.txt", "c.xml"},
         {},
         {kToFiles, toAdvanced(kDetachedDefaults), kToKeyType, kToDestination, kToSummary},
         signSummary({"a.xml", "b.txt", "c.xml"}, "Detached"),
         Operation::SeveralFiles,
         {"TabSheet4", "TabSheet13", "TabSheet2", "TabSheet5", "TabSheet1"}},
        {"one XML file, detached, in a separate file",
         {"a.xml"},
         {},
         {kToFiles,
          toAdvanced(kEnvelopedDefaults),
          kToSigType,
          {clickThenNext({"rbDetached"}), "TabSheet10", "Choose saving options"},
          {clickThenNext({"rgSaveItem0"}), "TabSheet13", "Choose key type"},
          kToDestination,
          kToSummary},
         signSummary({"a.xml"}, "Detached"),
         Operation::SingleFile,
         {"TabSheet4", "TabSheet13", "TabSheet10", "TabSheet6", "TabSheet2", "TabSheet5",
          "TabSheet1"}},
        {"one XML file, detached, added to the source",
         {"a.xml"},
         {},
         {kToFiles,
          toAdvanced(kEnvelopedDefaults),
          kToSigType,
          {clickThenNext({"rbDetached"}), "TabSheet10", "Choose saving options"},
          {clickThenNext({"rgSaveItem1"}), "TabSheet7", "Choose node(s) to sign", "Next >",
           [](WizardTest& t) {
               // A step holds a single check, so this lambda builds two and calls both at once.
               nodeFile("a.xml")(t);
               nodePrompt(false)(t);
           }},
          kToKeyType,
          kToDestination,
          kToSummary},
         signSummary({"a.xml"}, "Detached"),
         Operation::XmlDocument,
         {"TabSheet4", "TabSheet13", "TabSheet7", "TabSheet10", "TabSheet6", "TabSheet2",
          "TabSheet5", "TabSheet1"}},
        {"one XML file, enveloped",
         {"a.xml"},
         {},
         {kToFiles,
          toAdvanced(kEnvelopedDefaults),
          kToSigType,
          {clickThenNext({"rbEnveloped"}), "TabSheet7", "Choose node(s) to sign", "Next >",
           nodePrompt(true)},
          kToKeyType,
          kToDestination,
          kToSummary},
         signSummary({"a.xml"}, "Enveloped"),
         Operation::XmlDocument,
         {"TabSheet4", "TabSheet13", "TabSheet7", "TabSheet6", "TabSheet2", "TabSheet5",
          "TabSheet1"}},
        {"several files, enveloping, the second and fourth XML",
         {"a.txt", "b.xml", "c.txt", "d.xml"},
         {},
         {kToFiles,
          toAdvanced(kDetachedDefaults),
          kToSigType,
          {clickThenNext({"rbEnveloping"}), "TabSheet7", "Choose node(s) to sign", "Next >",
           nodeFile("b.xml")},
          {pressNext, "TabSheet7", "Choose node(s) to sign", "Next >", nodeFile("d.xml")},
          kToKeyType,
          kToDestination,
          kToSummary},
         signSummary({"a.txt", "b.xml", "c.txt", "d.xml"}, "Enveloping"),
         Operation::SeveralFiles,
         // Back from the key page returns to the last document walked, d.xml.
         {"TabSheet4", "TabSheet13", "TabSheet7", "TabSheet6", "TabSheet2", "TabSheet5",
          "TabSheet1"}},
        {"several XML files, detached",
         {"a.xml", "b.xml"},
         {},
         {kToFiles,
          toAdvanced(kEnvelopingDefaults),
          kToSigType,
          {clickThenNext({"rbDetached"}), "TabSheet13", "Choose key type"},
          kToDestination,
          kToSummary},
         signSummary({"a.xml", "b.xml"}, "Detached"),
         Operation::SeveralFiles,
         {"TabSheet4", "TabSheet13", "TabSheet6", "TabSheet2", "TabSheet5", "TabSheet1"}},
        {"one file with a password key",
         {"a.txt"},
         {},
         {kToFiles,
          toAdvanced(kDetachedDefaults),
          kToKeyType,
          {[](WizardTest& t) {
               t.click("RadioGroup2Item1");
               // The answer has to be queued before Next, because that press is what opens the
               // password box.
               t.dialogs.passwords.push_back("secret");
               t.next();
           },
           "TabSheet4", "Select destination file", "Next >",
           [](WizardTest& t) {
               EXPECT_EQ(t.form().state().password, QStringLiteral("secret"));
               // The box is recorded as title and prompt joined by "|". Comparing the whole list
               // also proves that the password was asked for exactly once.
               EXPECT_EQ(t.dialogs.inputBoxes,
                         QStringList{QStringLiteral("HMAC Password|Enter password:")});
           }},
          {destinationThenNext, "TabSheet9", "Finish", "Sign",
           [](WizardTest& t) { EXPECT_TRUE(t.control<QCheckBox>("cbCheckCRL")->isHidden()); }}},
         signSummary({"a.txt"}, "Detached"),
         Operation::SingleFile,
         {"TabSheet4", "TabSheet13", "TabSheet2", "TabSheet5", "TabSheet1"}},
        {"a URL",
         {},
         {},
         {{clickThenNext({"RadioButton3"}), "TabSheet3", "Enter URL with protocol in front of it"},
          {[](WizardTest& t) {
               // A URL walk lists no files, so it skips the file and advanced option pages and its
               // summary shows the type as detached.
               t.type("edURL", QStringLiteral("http://www.example.org/"));
               t.next();
           },
           "TabSheet13", "Choose key type"},
          kToDestination,
          kToSummary},
         {"1. URL to sign: ", " - http://www.example.org/", "2. File to save signature: ",
          " - {dir}/out.xml", "3. Type of signature: ", " - Detached"},
         Operation::Url,
         {"TabSheet4", "TabSheet13", "TabSheet3", "TabSheet1"}},
        {"verifying a signature",
         {},
         {},
         {{clickThenNext({"RadioButton2"}), "TabSheet8", "Choose file to verify signature"},
          {[](WizardTest& t) {
               // Next on this page checks that the file exists. The name passed with true is
               // accepted, whereas "missing.xml", passed without it in a later test, is refused.
               t.type("edValidateFile", t.file("signed.xml", true));
               t.next();
           },
           "TabSheet9", "Finish", "Verify",
           [](WizardTest& t) {
               EXPECT_EQ(t.control<QLabel>("lblFinish")->text(),
                         QStringLiteral("Click 'Verify' button to verify signature."));
           }}},
         {"1. File to verify signature: ", " - {dir}/signed.xml"},
         Operation::Verification,
         {"TabSheet8", "TabSheet1"}},
    };
}

// googletest creates a new fixture object for each parameter, so the walks do not share the form
// or recorded dialogs held by the fixture.
class WizardPageFlowWalk : public WizardTest, public testing::WithParamInterface<Walk> {};

TEST_P(WizardPageFlowWalk, ReachesTheSummaryAndGoesBack) {
    const Walk& walk = GetParam();
    {
        QStringList paths;
        for (const QString& f : walk.files) {
            paths << listedFile(*this, f);
        }
        // Files and settings must be in place before start(), which restores the list and the
        // choices from them.
        writeSettings(settingsWith(paths, walk.settings));
        start();
        ASSERT_EQ(page(), "TabSheet1");
        for (std::size_t i = 0; i < walk.forward.size(); ++i) {
            // Adds the step number, counted from 1, to failures reported inside this pass of the
            // loop, including those from the helper checks.
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = walk.forward[i];
            step.act(*this);
            // A wrong page ends the test here, since later steps would look for controls that
            // belong to another page. The caption and button checks below merely record a failure
            // and go on.
            ASSERT_EQ(page(), QLatin1String(step.page));
            EXPECT_EQ(caption(), QLatin1String(step.caption));
            EXPECT_EQ(nextText(), QLatin1String(step.next));
            EXPECT_TRUE(backEnabled());
            if (step.check) {
                step.check(*this);
            }
        }
        // The parameter is const and replaceInStrings() changes the list in place, so the marker
        // is replaced in a copy.
        QStringList expected = walk.summary;
        expected.replaceInStrings(QStringLiteral("{dir}"),
                                  QString::fromStdString(scratch.path().string()));
        EXPECT_EQ(summaryLines(), expected);
        EXPECT_EQ(form().summaryOperation(), walk.operation);
        // Covers the whole way forward: a message on any page would still be in the list, and its
        // text is printed with the failure.
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("\n").toStdString();

        for (const char* expectedPage : walk.backPages) {
            back();
            EXPECT_EQ(page(), QLatin1String(expectedPage));
            // Also shows that leaving the summary takes "Sign" or "Verify" off the button again.
            EXPECT_EQ(nextText(), QStringLiteral("Next >"));
        }
    }
}

// googletest accepts only letters, digits and underscores in these names, and they must be unique,
// so two walks must not differ in punctuation alone. "one XML file, detached, in a separate file"
// becomes "one_XML_file_detached_in_a_separate_file".
std::string walkName(const testing::TestParamInfo<Walk>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char may hold.
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0) {
            name += *c;
        } else if (!name.empty() && name.back() != '_') {
            // Reached only when the name has text not ending in an underscore, so a comma and the
            // space after it yield one underscore and the name never starts with one.
            name += '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachAction, WizardPageFlowWalk, testing::ValuesIn(walks()), walkName);

class WizardPageFlowTest : public WizardTest {
  public:
    // Same preparation as in the parameterized walk, for tests that press the buttons themselves.
    // It leaves the form on its first page; `more` follows the rules of settingsWith().
    void startWith(const QStringList& names, const std::string& more = {}) {
        QStringList paths;
        for (const QString& name : names) {
            paths << listedFile(*this, name);
        }
        writeSettings(settingsWith(paths, more));
        start();
    }
};

TEST_F(WizardPageFlowTest, WithoutTheWelcomePageBackOpensOnceTheUserMovesOn) {
    writeSettings("[Main]\nShowWelcomeScreen=0\n");
    start();
    EXPECT_EQ(page(), "TabSheet1");
    EXPECT_FALSE(backEnabled());
    next();
    EXPECT_EQ(page(), "TabSheet5");
    EXPECT_TRUE(backEnabled());
    back();
    EXPECT_EQ(page(), "TabSheet1");
    // The same page had Back disabled at the start. Having moved on once is what enables it, and
    // it then leads to the welcome page even though the settings skip that page at start.
    EXPECT_TRUE(backEnabled());
    back();
    EXPECT_EQ(page(), "TabSheet0");
    EXPECT_EQ(caption(), "Welcome to Notar v2.0");
    EXPECT_FALSE(backEnabled());
    next();
    EXPECT_EQ(page(), "TabSheet1");
}

TEST_F(WizardPageFlowTest, OneFileEndingInCapitalXmlIsNotAnXmlDocument) {
    startWith({"A.XML"});
    next();
    // The first file is selected on arrival, which is why the delete button can be used at once.
    EXPECT_EQ(control<QListWidget>("lb")->currentRow(), 0);
    EXPECT_TRUE(control<QPushButton>("bDelFile")->isEnabled());
    next();
    EXPECT_EQ(control<RadioGroup>("RadioGroup1")->itemText(0), QLatin1String(kDetachedDefaults));
    EXPECT_FALSE(control<QRadioButton>("rbEnveloped")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>("rbDetached")->isChecked());
    // The operation can be asked for before the summary is reached; here the advanced options page
    // is still showing.
    EXPECT_EQ(form().summaryOperation(), Operation::SingleFile);
    EXPECT_EQ(form().sigTypeName(), "Detached");
}

TEST_F(WizardPageFlowTest, SeveralFilesEnvelopingGetOneGroupPerXmlDocument) {
    startWith({"a.txt", "b.xml", "c.txt", "d.xml"});
    next();
    next();
    click("RadioGroup1Item1");
    next();
    click("rbEnveloping");
    // Three presses: to the node page for b.xml, to the same page for d.xml, then to the key type.
    // The two text files get no node page and no group.
    next();
    next();
    next();
    ASSERT_EQ(page(), "TabSheet13");
    // Each tree opens with its document element chosen, below the added "Object" node.
    EXPECT_EQ(form().state().multiNodePaths, "0;X;@0;X;@");

    // Back returns to the last document walked and takes its group off again.
    back();
    EXPECT_EQ(page(), "TabSheet7");
    EXPECT_EQ(control<QLabel>("lblXMLFileName")->text(), "XML file name: d.xml");
    // What remains is the group for b.xml. Because Back removed the one for d.xml, the next press
    // adds it anew and the total is two groups again, not three.
    EXPECT_EQ(form().state().multiNodePaths, "0;X;@");
    next();
    EXPECT_EQ(page(), "TabSheet13");
    EXPECT_EQ(form().state().multiNodePaths, "0;X;@0;X;@");
}

TEST_F(WizardPageFlowTest, BackToTheDefaultsAndNextAgainAppendsAGroupPerFile) {
    startWith({"a.xml", "b.xml", "c.xml"});
    next();
    next();
    next();
    ASSERT_EQ(page(), "TabSheet13");
    // With the defaults no node page is shown; leaving the advanced options adds one "X;@" group
    // for each of the three files.
    EXPECT_EQ(form().state().multiNodePaths, "X;@X;@X;@");
    back();
    EXPECT_EQ(page(), "TabSheet2");
    next();
    // Unlike Back onto a node page, Back onto the advanced options removes nothing, so a second
    // Next makes it six groups for three files.
    EXPECT_EQ(form().state().multiNodePaths, "X;@X;@X;@X;@X;@X;@");
    // Next on the files page starts afresh.
    back();
    back();
    next();
    EXPECT_TRUE(form().state().multiNodePaths.isEmpty());
}

TEST_F(WizardPageFlowTest, DefaultsForOneXmlFileCheckEnvelopedAgain) {
    // AdvancedOptions=1 stands before the section header so that it still falls under [Main].
    startWith({"a.xml"},
              "AdvancedOptions=1\n[AdvancedOptions]\nSignatureType=0\nSignInSeparateFile=0\n");
    next();
    next();
    EXPECT_TRUE(control<QRadioButton>("rbDetached")->isChecked());
    click("RadioGroup1Item0");
    EXPECT_TRUE(control<QRadioButton>("rbEnveloped")->isChecked());
    next();
    // A single document keeps its path in nodePaths, without the "@" that ends a group in
    // multiNodePaths.
    EXPECT_EQ(form().state().nodePaths, "X;");
    EXPECT_EQ(form().summaryOperation(), Operation::XmlDocument);
}

TEST_F(WizardPageFlowTest, ALeftOverDetachedButtonDoesNotOverruleTheDefaults) {
    // Several files turn the enveloped choice into detached; with one XML document left and
    // the defaults kept, the summary names "Enveloped" and that is what is signed.
    startWith({"a.xml", "b.xml"}, "AdvancedOptions=1\n[AdvancedOptions]\nSignInSeparateFile=0\n");
    next();
    next();
    click("RadioGroup1Item0");
    back();
    // Deletion works on the selected row, so b.xml goes and a.xml stays as the one XML document.
    control<QListWidget>("lb")->setCurrentRow(1);
    click("bDelFile");
    next();
    // The button and the reported type differ here on purpose: while the defaults are chosen, the
    // type follows from the listed files and not from the checked button.
    EXPECT_TRUE(control<QRadioButton>("rbDetached")->isChecked());
    EXPECT_EQ(form().sigTypeName(), "Enveloped");
    EXPECT_EQ(form().summaryOperation(), Operation::XmlDocument);
}

TEST_F(WizardPageFlowTest, ProblemsOnAPageKeepTheUserThere) {
    startWith({"a.txt"}, "KeyType=1\n");
    next();
    next();
    next();
    ASSERT_EQ(page(), "TabSheet13");
    // A cancelled or empty password keeps the key page, without a message.
    dialogs.passwords = {QString(), QString()};
    next();
    next();
    EXPECT_EQ(page(), "TabSheet13");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    click("RadioGroup2Item0");
    next();
    ASSERT_EQ(page(), "TabSheet4");
    EXPECT_TRUE(form().state().password.isEmpty());

    next();
    EXPECT_EQ(page(), "TabSheet4");
    // Comparing the whole list shows that this is the first message of the test; the refused
    // passwords left none.
    EXPECT_EQ(dialogs.messages, QStringList{"Please, type valid file name."});
    EXPECT_TRUE(control<QLineEdit>("edSaveFile")->hasFocus());

    // Four presses go back over the key type, advanced options and file pages to the choice of
    // action.
    back();
    back();
    back();
    back();
    ASSERT_EQ(page(), "TabSheet1");
    click("RadioButton2");
    next();
    type("edValidateFile", file("missing.xml"));
    next();
    EXPECT_EQ(page(), "TabSheet8");
    // The list still holds the message about the destination file, so only the newest entry is
    // compared.
    EXPECT_EQ(dialogs.messages.back(),
              "File '" + file("missing.xml") + "' does not exist. Please, type valid file name.");
    EXPECT_TRUE(control<QLineEdit>("edValidateFile")->hasFocus());
}

TEST_F(WizardPageFlowTest, ChoosersFillTheEdits) {
    startWith({}, "ValidateAction=1\n");
    next();
    // Answers are queued before the click that opens the chooser. Each entry is the list of names
    // for one opening, and an empty list stands for cancelling.
    dialogs.openAnswers.push_back({file("signed.xml", true)});
    click("Button6");
    EXPECT_EQ(control<QLineEdit>("edValidateFile")->text(), file("signed.xml"));
    EXPECT_EQ(dialogs.openRequests.back().filter, "XML Files (*.xml)");
    EXPECT_TRUE(dialogs.openRequests.back().mustExist);
    EXPECT_FALSE(dialogs.openRequests.back().multiple);
    // A cancelled chooser keeps the name.
    dialogs.openAnswers.push_back({});
    click("Button6");
    EXPECT_EQ(control<QLineEdit>("edValidateFile")->text(), file("signed.xml"));

    back();
    click("RadioButton3");
    // Three presses lead over the URL and key type pages to the destination page.
    next();
    next();
    next();
    ASSERT_EQ(page(), "TabSheet4");
    dialogs.saveAnswers.push_back(file("out.xml"));
    click("bSaveFile");
    EXPECT_EQ(control<QLineEdit>("edSaveFile")->text(), file("out.xml"));
    EXPECT_EQ(dialogs.saveRequests.back().defaultSuffix, "xml");
}

TEST_F(WizardPageFlowTest, StatusAndProgressPages) {
    startWith({}, "ValidateAction=1\n");
    next();
    type("edValidateFile", file("signed.xml", true));
    next();
    ASSERT_EQ(page(), "TabSheet9");
    // Switching the tab widget directly shows the progress and status pages without starting an
    // operation.
    auto* pc = control<QTabWidget>("pc");

    // While the operation runs, Next and Back wait.
    pc->setCurrentWidget(control<QWidget>("TabSheet12"));
    next();
    back();
    EXPECT_EQ(page(), "TabSheet12");

    // From the status page Back returns to the summary as it was, Next to a new action.
    pc->setCurrentWidget(control<QWidget>("TabSheet11"));
    // Read before Back, so that the comparison below would notice if returning to the summary
    // added or lost lines.
    const QStringList summary = summaryLines();
    back();
    EXPECT_EQ(page(), "TabSheet9");
    EXPECT_EQ(nextText(), "Verify");
    EXPECT_EQ(summaryLines(), summary);
    // Back has left the status page, so it is shown again to try Next from there.
    pc->setCurrentWidget(control<QWidget>("TabSheet11"));
    next();
    EXPECT_EQ(page(), "TabSheet1");
    EXPECT_EQ(caption(), "Choose action");
    EXPECT_EQ(nextText(), "Next >");
}

}  // namespace
}  // namespace notar2::wizard::test
