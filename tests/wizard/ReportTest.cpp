// The validation report of a verification through the real window and the real engine: the
// signatures on the status page, the report window's tree, and the report saved as XML and as
// JSON.  An engine without validateWithOptions verifies as before, with no report.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <functional>
#include <ostream>
#include <string>

#include "OperationFixture.h"
#include "qt/ModalDriver.h"

namespace notar2::wizard::test {
namespace {

// signAndVerify() searches the signed file for `>alpha<`, so this text has to stay in the
// document: std::string::replace throws std::out_of_range when find() returns npos.
const char* const kDocument = "<root><a>alpha</a><b><b0>zero</b0><b1>one</b1></b></root>";

class ReportTest : public OperationTest {
  public:
    // Signs the document whole, enveloped with RSA-SHA256, through the wizard; then verifies
    // the signed document, or a copy of it whose content `change` alters.
    void signAndVerify(bool change = false) {
        startWith({{"doc.xml", kDocument}}, "DigestAlgorithm=sha256\n");
        walkToSummary();
        run();
        // A failed ASSERT returns from this helper only, not from the test that called it, so a
        // signing that fails here is followed by failures in the caller's own checks.
        ASSERT_EQ(status(), signedStatus());
        std::string signedText = scratch.read("signed.xml");
        if (change) {
            // The new text is as long as the old (7 characters) and leaves the tags intact. The
            // copy is still well-formed XML with its signature in place, and only the signed
            // content no longer matches its digest.
            signedText.replace(signedText.find(">alpha<"), 7, ">alphA<");
        }
        // Written under a new name in both cases, so the fresh and the changed document take the
        // same path and signed.xml stays as the wizard wrote it.
        scratch.write("verified.xml", signedText);
        verifyInWizard(path("verified.xml"));
    }

    // An empty list means the label is hidden. A visible label without text would give a list of
    // one empty string, because split() never returns an empty list here, so isEmpty() in the
    // tests really checks visibility.
    QStringList signatureLines() {
        auto* label = control<QLabel>("lblStatusSignatures");
        return label->isVisible() ? label->text().split('\n') : QStringList();
    }

    // Presses Report and hands its window to `act`, which closes it.
    void withReportWindow(const std::function<void(QWidget*)>& act) {
        // The driver has to exist before the click: a modal window keeps click() from returning
        // until `act` has closed it.
        notar2::test::ModalDriver driver(act);
        click("bReport");
        EXPECT_TRUE(driver.ran()) << "Report showed no window";
    }
};

// The item below `parent` (the tree's top when null) named `name`, or null.
QTreeWidgetItem* child(QTreeWidget& tree, QTreeWidgetItem* parent, const QString& name) {
    // The invisible root lets one loop serve top-level and nested items. Only direct children are
    // searched and the first match wins, so deeper items take a chain of calls: signatures,
    // Signature 1, scope, Covers 1.
    QTreeWidgetItem* from = parent != nullptr ? parent : tree.invisibleRootItem();
    for (int i = 0; i < from->childCount(); ++i) {
        if (from->child(i)->text(0) == name) {
            return from->child(i);
        }
    }
    return nullptr;
}

struct Verified {
    const char* name;
    bool change;
    StatusPage status;
    const char* verdict;  // the first signature line up to the signer
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Verified; without it a failing case would be printed as raw bytes.
void PrintTo(const Verified& v, std::ostream* out) { *out << v.name; }

// GoogleTest needs these names unique within the suite and made of letters and digits, which holds
// for every `name` in the table.
std::string verifiedName(const testing::TestParamInfo<Verified>& param) { return param.param.name; }

// The TEST_F tests on ReportTest take no parameter, so the parameterized test gets a class of its
// own.
class Reports : public ReportTest, public testing::WithParamInterface<Verified> {};

TEST_P(Reports, ShowEachSignatureOnTheStatusPage) {
    const Verified& v = GetParam();
    signAndVerify(v.change);
    EXPECT_EQ(status(), v.status);
    const QStringList lines = signatureLines();
    // An ASSERT, because both lines are indexed below. One signature takes two lines: verdict with
    // signer, then what it covers.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // For the changed copy the line must begin "Signature 1: TOTAL-FAILED (HASH_FAILURE), XMLDSig,
    // signed by ".
    EXPECT_TRUE(lines[0].startsWith(QString(v.verdict) + ", XMLDSig, signed by "))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("Wizard Signer")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Covers: the whole document");
    EXPECT_TRUE(control<QPushButton>("bReport")->isVisible());
    // A failed verification is also told on the page alone, with no message box.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    expectStatusShownWhole(form());
}

INSTANTIATE_TEST_SUITE_P(Reports, Reports,
                         testing::Values(Verified{"Fresh", false, validStatus(),
                                                  "Signature 1: TOTAL-PASSED"},
                                         Verified{"Changed", true, failedStatus(false, -12),
                                                  "Signature 1: TOTAL-FAILED (HASH_FAILURE)"}),
                         verifiedName);

TEST_F(ReportTest, TheReportWindowShowsTheTreeAndSavesXmlAndJson) {
    signAndVerify();
    // Each format as the save chooser's answer, and what the saved file must be.
    struct Saving {
        const char* file;
        std::function<void(const std::string&)> check;
    };
    const Saving savings[] = {
        {"report.xml",
         [](const std::string& text) {
             // Only the root element is read. Its local name and namespace are compared
             // separately, so the prefix may be anything.
             QXmlStreamReader xml(QByteArray::fromStdString(text));
             ASSERT_TRUE(xml.readNextStartElement()) << text;
             EXPECT_EQ(xml.name(), QStringLiteral("ValidationReport"));
             EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://uri.etsi.org/19102/v1.4.1#"));
         }},
        {"report.json",
         [](const std::string& text) {
             QJsonParseError error{};
             const QJsonDocument json =
                 QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
             ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
             // Qt yields an undefined value for a missing key or index, so a report without
             // signatures fails the comparison below with an empty string instead of crashing.
             const QJsonObject first = json["signatures"].toArray().at(0).toObject();
             EXPECT_EQ(first["indication"].toString(), "TOTAL-PASSED") << text;
         }},
    };
    withReportWindow([&](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), "Validation report");
        auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tvReport"));
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* signatures = child(*tree, nullptr, "signatures");
        ASSERT_NE(signatures, nullptr);
        EXPECT_EQ(signatures->text(1), "1");
        QTreeWidgetItem* first = child(*tree, signatures, "Signature 1");
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isExpanded());
        EXPECT_EQ(first->text(1), "TOTAL-PASSED");
        EXPECT_EQ(child(*tree, first, "level")->text(1), "XMLDSig");
        QTreeWidgetItem* scope = child(*tree, first, "scope");
        ASSERT_NE(scope, nullptr);
        EXPECT_EQ(child(*tree, scope, "Covers 1")->text(1), "the whole document");
        QTreeWidgetItem* chain = child(*tree, first, "certificateChain");
        ASSERT_NE(chain, nullptr);
        ASSERT_NE(child(*tree, chain, "Certificate 1"), nullptr);
        EXPECT_TRUE(child(*tree, chain, "Certificate 1")->text(1).contains("Wizard Signer"));
        ASSERT_NE(child(*tree, first, "counterSignatures"), nullptr);
        EXPECT_EQ(child(*tree, first, "counterSignatures")->text(1), "0");

        for (const Saving& saving : savings) {
            SCOPED_TRACE(saving.file);
            // Queued before the click, since the save chooser asks for its answer while the click
            // is handled.
            dialogs.saveAnswers.push_back(path(saving.file));
            notar2::test::click(window, "bSaveReport");
            ASSERT_FALSE(dialogs.saveRequests.empty());
            EXPECT_EQ(dialogs.saveRequests.back().filter, "XML Files (*.xml);;JSON Files (*.json)");
            ASSERT_TRUE(scratch.exists(saving.file));
            saving.check(scratch.read(saving.file));
        }
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

        // A folder that is not there: nothing is written, and the message says why.
        dialogs.saveAnswers.push_back(path("missing/report.json"));
        // No message had appeared up to here, so the single one expected next belongs to this
        // save.
        notar2::test::click(window, "bSaveReport");
        ASSERT_EQ(dialogs.messages.size(), 1);
        // Only the start is compared; the reason after the colon is left open.
        EXPECT_TRUE(dialogs.messages[0].startsWith("Can't save the report to '" +
                                                   path("missing/report.json") + "': "))
            << dialogs.messages[0].toStdString();
        EXPECT_FALSE(scratch.exists("missing/report.json"));
        notar2::test::click(window, "bCloseReport");
    });
}

// Another operation's status page has no report of an earlier verification.
TEST_F(ReportTest, ASigningAfterAVerificationShowsNoReport) {
    signAndVerify();
    // Makes sure there is a report to lose; otherwise the checks at the end would pass without
    // proving anything.
    ASSERT_TRUE(control<QPushButton>("bReport")->isVisible());
    next();
    click("RadioButton1");
    walkToSummary();
    run();
    EXPECT_EQ(status(), signedStatus());
    EXPECT_TRUE(signatureLines().isEmpty());
    EXPECT_FALSE(control<QPushButton>("bReport")->isVisible());
    expectStatusShownWhole(form());
}

TEST_F(ReportTest, ADocumentWithoutSignatureSaysSo) {
    scratch.write("doc.xml", kDocument);
    // No files are handed over; the unsigned document reaches the wizard through the settings
    // alone.
    startWith({}, "ValidateAction=1\nValidateFileName=" + path("doc.xml").toStdString() + "\n");
    walkToSummary();
    run();
    EXPECT_EQ(status(), failedStatus(false, -9));
    // The label is visible here although the Report button is not.
    EXPECT_EQ(signatureLines(), QStringList{"No signature was found."});
    EXPECT_FALSE(control<QPushButton>("bReport")->isVisible());
}

TEST_F(ReportTest, AnEngineWithoutValidationVerifiesAsBeforeWithoutAReport) {
    // Set before signAndVerify() starts the wizard, so the signing and the verification both run
    // with this library.
    engineFile = QStringLiteral(NOTAR2_TEST_LIBRARY_DIR "/libnotar2-before-validation.so");
    signAndVerify();
    EXPECT_EQ(status(), validStatus());
    // Unlike a document without a signature, this leaves the label hidden.
    EXPECT_TRUE(signatureLines().isEmpty());
    EXPECT_FALSE(control<QPushButton>("bReport")->isVisible());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

}  // namespace
}  // namespace notar2::wizard::test
