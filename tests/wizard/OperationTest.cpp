// Whole operations through the real window and the real engine: what is sent, what is saved,
// what the status page says, and how the progress page behaves while the worker runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FilePermissions.h"
#include "OperationFixture.h"
#include "Verifiers.h"
#include "XadesChecks.h"
#include "engine/ProgressThread.h"
#include "httpd/CrlServer.h"
#include "qt/ModalDriver.h"
#include "status/StatusDisplay.h"
#include "status/TPie.h"

namespace notar2::wizard::test {
namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

// No white space between the elements, and the children of root and b have distinct names, so a
// case can pick any of them by name.
const char* const kDocument = "<root><a>alpha</a><b><b0>zero</b0><b1>one</b1></b></root>";
const char* const kNotes = "some notes\n";
const char* const kPassword = "correct horse";

// One signing from settings to result: `files`, `main` and `advanced` go to startWith,
// `onNodePage` makes the choice in the tree, and the remaining fields say what the window must
// record and what the destination must hold.
struct Signing {
    const char* name;
    Files files;
    std::string main;
    std::string advanced;
    // May stay empty just for a case whose walk never comes to the node page; calling an empty
    // std::function throws.
    std::function<void(OperationTest&)> onNodePage;
    // What the window records for the code samples; "{dir}" is the scratch folder.
    Operation operation;
    QString fileNames;
    // Each chosen node is a list of child positions counted from zero below the tree's top node
    // and closed by X, and @ closes the file. For {"root", "b"} this gives "1;X;@", since b is the
    // second child of root.
    QString nodePaths;
    // As the cases show: 0 for detached, 1 for enveloped and 2 for enveloping.
    int sigType;
    std::vector<std::string> saved;  // texts the destination holds
    // Options for xmlsec1, which checks the destination when set.
    std::vector<std::string> xmlsec;
    // False for the password case, where xmlsec1 checks the signature with the key file instead.
    bool verifyInWizard = true;
};

// Without this a failing case would be printed as raw bytes, since GoogleTest cannot print the
// struct itself.
void PrintTo(const Signing& s, std::ostream* out) { *out << s.name; }

// Detached signatures refer to files or web addresses outside themselves; these options let
// xmlsec1 follow such references.
const std::vector<std::string> kReferencedFiles = {"--enabled-reference-uris",
                                                   "empty,same-doc,local,remote"};

std::vector<Signing> signings() {
    return {
        {"XML document enveloped over a chosen element",
         {{"doc.xml", kDocument}},
         "AdvancedOptions=1\n",
         "SignatureType=1\nSignInSeparateFile=1\n",
         [](OperationTest& t) {
             // A click without Ctrl makes b the one selected element, whatever was selected
             // before.
             t.pick({"root", "b"});
         },
         Operation::XmlDocument,
         "{dir}/doc.xml",
         "1;X;@",
         1,
         {"<b Id=\"data1\"><b0>zero</b0><b1>one</b1>", "<ds:Reference URI=\"#data1\">",
          "</ds:Signature></b></root>"},
         {"--id-attr:Id", "b"}},
        {"XML document enveloping two elements, the later chosen first",
         {{"doc.xml", kDocument}},
         "AdvancedOptions=1\n",
         "SignatureType=2\n",
         [](OperationTest& t) {
             // For an enveloping signature the tree has Object on top, so the names start there
             // and root itself is counted in the path: position 0.
             t.pick({"Object", "root", "a"});
             // Ctrl keeps the first choice. This element is recorded first all the same: b1 gives
             // "0;1;1;X;" and the Id data1, then a gives "0;0;X;" and data2.
             t.pick({"Object", "root", "b", "b1"}, true);
         },
         Operation::XmlDocument,
         "{dir}/doc.xml",
         "0;1;1;X;0;0;X;@",
         2,
         {"<b1 Id=\"data1\">one</b1>", "<a Id=\"data2\">alpha</a>"},
         {}},
        {"one file detached with the defaults",
         {{"notes.txt", kNotes}},
         {},
         {},
         {},
         Operation::SingleFile,
         "{dir}/notes.txt",
         "",
         0,
         {"notes.txt\">"},
         kReferencedFiles},
        {"one file with a password",
         {{"notes.txt", kNotes}},
         "KeyType=1\n",
         {},
         {},
         Operation::SingleFile,
         "{dir}/notes.txt",
         "",
         0,
         {"xmldsig#hmac-sha1"},
         {"--enabled-reference-uris", "empty,same-doc,local,remote", "--hmackey", "hmac.key"},
         false},
        {"an XML and a text file with the defaults",
         {{"a.xml", kDocument}, {"b.txt", kNotes}},
         {},
         {},
         {},
         Operation::SeveralFiles,
         "{dir}/a.xml;{dir}/b.txt",
         "X;@X;@",
         0,
         {"a.xml\">", "b.txt\">"},
         kReferencedFiles},
        {"two XML files with the defaults",
         {{"a.xml", kDocument}, {"c.xml", "<c>gamma</c>"}},
         {},
         {},
         {},
         Operation::SeveralFiles,
         "{dir}/a.xml;{dir}/c.xml",
         "X;@X;@",
         2,
         {"<Object", "<c>gamma</c>"},
         {}},
    };
}

class WizardSigning : public OperationTest, public testing::WithParamInterface<Signing> {};

// Signs with the case's settings, compares what the window recorded and what was saved, has
// xmlsec1 check the file where the case asks for it, and in the end verifies it with the wizard
// itself.
TEST_P(WizardSigning, SavesTheSignatureAndVerifiesIt) {
    const Signing& s = GetParam();
    // xmlsec1 reads the HMAC key from this file, so it holds exactly the bytes of the password. It
    // is written for every case, though one alone uses it.
    scratch.write("hmac.key", kPassword);
    startWith(s.files, s.main, s.advanced);
    // Queued before the walk, so that the answer is ready whenever the wizard asks for a password;
    // the cases that sign with a certificate leave it unused.
    dialogs.passwords.push_back(kPassword);
    // This wrapper is never empty, so walkToSummary calls it on each node page even when the
    // case's own function is empty. A case that gets there without one ends in
    // std::bad_function_call.
    walkToSummary([&] { s.onNodePage(*this); });
    run();
    EXPECT_EQ(status(), signedStatus());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    const QString dir = QString::fromStdString(scratch.path().string());
    EXPECT_EQ(form().state().lastOperation, static_cast<int>(s.operation));
    // The scratch folder is not known when the cases are built, so its path is put in here. The
    // copy is needed because replace changes the string it is called on.
    EXPECT_EQ(form().state().lastFileNames, QString(s.fileNames).replace("{dir}", dir));
    EXPECT_EQ(form().state().lastNodePaths, s.nodePaths);
    EXPECT_EQ(form().state().lastSigType, s.sigType);

    const std::string saved = scratch.read("signed.xml");
    for (const std::string& text : s.saved) {
        EXPECT_NE(saved.find(text), std::string::npos) << text << " in\n" << saved;
    }
    // The password must appear neither in the signature nor, as checked at the end, in the
    // settings file.
    EXPECT_EQ(saved.find(kPassword), std::string::npos);
    if (!s.xmlsec.empty()) {
        const auto verified = xmlsec("signed.xml", s.xmlsec);
        EXPECT_EQ(verified.exitCode, 0) << verified.output;
    }
    if (s.verifyInWizard) {
        verifyInWizard(path("signed.xml"));
        EXPECT_EQ(status(), validStatus());
        // A verification keeps the values of the last signing for the samples.
        EXPECT_EQ(form().state().lastOperation, static_cast<int>(Operation::Verification));
        EXPECT_EQ(form().state().lastFileNames, QString(s.fileNames).replace("{dir}", dir));
        EXPECT_EQ(form().state().lastNodePaths, s.nodePaths);
        EXPECT_EQ(form().state().lastSigType, s.sigType);
    }
    // The window is closed first, so that the settings are read in the state in which it leaves
    // them.
    close();
    EXPECT_EQ(settingsText().find(kPassword), std::string::npos);
}

// GoogleTest accepts only letters, digits and underscores in a test's name, so "one file with a
// password" becomes "one_file_with_a_password". Two cases must not become the same name that way.
std::string signingName(const testing::TestParamInfo<Signing>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can have.
        name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Operations, WizardSigning, testing::ValuesIn(signings()), signingName);

TEST_F(OperationTest, SignsAWebResourceServedOnTheLoopback) {
    notar2::test::CrlServer server;
    server.serve("page.html", {'<', 'p', '/', '>'});
    const std::string url = server.url("page.html");
    // No files are listed, so FilesToSignCount is 0, and ValidateAction=2 makes the address the
    // thing to sign.
    startWith({}, "ValidateAction=2\nURL=" + url + "\n");
    walkToSummary();
    run();
    EXPECT_EQ(status(), signedStatus());
    EXPECT_EQ(form().state().lastOperation, static_cast<int>(Operation::Url));
    EXPECT_EQ(form().state().lastFileNames, QString::fromStdString(url));
    EXPECT_EQ(form().state().lastSigType, 0);
    // The signature refers to the page by its address and does not carry it. The server therefore
    // has to keep running for both verifications below.
    EXPECT_NE(scratch.read("signed.xml").find("URI=\"" + url + "\""), std::string::npos);
    const auto verified = xmlsec("signed.xml", kReferencedFiles);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    verifyInWizard(path("signed.xml"));
    EXPECT_EQ(status(), validStatus());
}

// The digest chosen on the advanced page goes to the engine's signWithOptions: the summary
// names it, the signature is RSA-SHA256 throughout, the samples repeat it, and the settings
// file keeps it.
TEST_F(OperationTest, SignsWithTheDigestChosenOnTheAdvancedPage) {
    startWith({{"doc.xml", kDocument}});
    // Two presses lead from the choice of action over the file list to the advanced page. The walk
    // later goes on from there.
    next();
    next();
    ASSERT_EQ(page(), "TabSheet2");
    auto* digest = control<QComboBox>("cbDigest");
    ASSERT_EQ(digest->currentText(), "SHA-1");
    digest->setFocus();
    // The digest is changed by a key press, as a user would do it, so the signals of a real choice
    // are sent too.
    QTest::keyClick(digest, Qt::Key_Down);
    ASSERT_EQ(digest->currentText(), "SHA-256");
    walkToSummary();
    const QStringList summary = summaryLines();
    // Stops the test here, because the next line counts back two lines from the end of the
    // summary.
    ASSERT_GE(summary.size(), 2);
    EXPECT_EQ(summary.mid(summary.size() - 2),
              (QStringList{"4. Digest algorithm: ", " - SHA-256"}));
    run();
    EXPECT_EQ(status(), signedStatus());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(form().state().lastDigest, "sha256");

    const std::string saved = scratch.read("signed.xml");
    // The signature method and the digest method are separate entries in the document, so both are
    // looked for; the search for "sha1" then shows that no part kept the old digest.
    EXPECT_NE(saved.find("Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\""),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\""),
              std::string::npos);
    EXPECT_EQ(saved.find("sha1"), std::string::npos);
    // The document contains its own signature, so no options for outside references are needed.
    const auto verified = xmlsec("signed.xml", {});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;

    // Each button opens a sample in a different language, and each has its own way to write the
    // option.
    const std::pair<const char*, const char*> samples[] = {
        {"Button7", "  options.digestAlgorithm = \"sha256\";"},
        {"Button8", "  options.digestAlgorithm := 'sha256';"},
        {"bLanPython", "        digest=\"sha256\","},
        {"bLanJScript", "prop.DigestAlgorithm = \"sha256\";"},
        {"bLanPythonCOM", "    prop.DigestAlgorithm = \"sha256\""},
    };
    for (const auto& [button, line] : samples) {
        const QString text = pressSampleButton(button).second;
        // Compared as a whole line, indentation included, so a changed indent in a sample fails
        // here too.
        EXPECT_TRUE(text.split('\n').contains(QString::fromLatin1(line))) << button << ":\n"
                                                                          << text.toStdString();
    }

    verifyInWizard(path("signed.xml"));
    EXPECT_EQ(status(), validStatus());
    close();
    // The newlines on both sides make this match a complete line and not the tail of a longer key
    // or value.
    EXPECT_NE(settingsText().find("\nDigestAlgorithm=sha256\n"), std::string::npos)
        << settingsText();
}

// RSASSA-PSS chosen on the advanced page with SHA-256: the signature names sha256-rsa-MGF1,
// pss_verify.py (xmlsec1 has no such method) and the wizard's own verification accept it, and
// the settings file keeps the choice.
TEST_F(OperationTest, SignsWithTheSchemeChosenOnTheAdvancedPage) {
    startWith({{"doc.xml", kDocument}});
    next();
    next();
    ASSERT_EQ(page(), "TabSheet2");
    // Entry 1 is SHA-256, the one after SHA-1; the algorithm name expected below contains both
    // this choice and the scheme.
    control<QComboBox>("cbDigest")->setCurrentIndex(1);
    auto* scheme = control<QComboBox>("cbScheme");
    ASSERT_EQ(scheme->currentText(), "RSASSA-PKCS1-v1_5");
    scheme->setCurrentIndex(1);
    ASSERT_EQ(scheme->currentText(), "RSASSA-PSS");
    walkToSummary();
    run();
    EXPECT_EQ(status(), signedStatus());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    const std::string saved = scratch.read("signed.xml");
    EXPECT_NE(saved.find("Algorithm=\"http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1\""),
              std::string::npos)
        << saved;
    // The script is given the signer's certificate as a file of its own, next to the signed
    // document.
    const auto verified = notar2::test::pssVerify(scratch.path() / "signed.xml",
                                                  scratch.write("signer.pem", signer.pem()));
    EXPECT_EQ(verified.exitCode, 0) << verified.output;

    verifyInWizard(path("signed.xml"));
    EXPECT_EQ(status(), validStatus());
    close();
    EXPECT_NE(settingsText().find("\nSignatureScheme=pss\n"), std::string::npos) << settingsText();
}

// XAdES B-T chosen on the advanced page: the page will not go on without the time-stamping
// authority's address, the signature then passes xmlsec1 and `openssl ts -verify`, the status
// page of its verification shows the XAdES facts, and the settings file keeps both choices.
TEST_F(OperationTest, SignsXadesTimestampedChosenOnTheAdvancedPage) {
    // Holds the time-stamping authority that the engine asks during the signing, so it has to live
    // until the run is over.
    const notar2::test::HierarchyTimestamping timestamping(hierarchy);
    const QString url = QString::fromStdString(timestamping.authority.url());
    startWith({{"doc.xml", kDocument}});
    next();
    next();
    ASSERT_EQ(page(), "TabSheet2");
    control<QComboBox>("cbDigest")->setCurrentIndex(1);
    auto* xades = control<QComboBox>("cbXades");
    EXPECT_EQ(xades->currentText(), "None");
    // Entry 2 is the time-stamped profile, which cannot be used until an address is typed.
    xades->setCurrentIndex(2);
    EXPECT_EQ(xades->currentText(), "XAdES B-T (time-stamped)");
    auto* problem = control<QLabel>("lblXadesProblem");
    EXPECT_FALSE(problem->isVisible());
    next();
    // The refusal shows as a label on the page itself and not as a message, so the list of
    // messages must still be empty at the end.
    EXPECT_EQ(page(), "TabSheet2");
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().contains("needs the address of a time-stamping authority"))
        << problem->text().toStdString();
    // With the address given the same press succeeds, and the label has to disappear again.
    type("edTsaUrl", url);
    walkToSummary();
    EXPECT_FALSE(problem->isVisible());
    run();
    ASSERT_EQ(status(), signedStatus());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    // One signature takes one time-stamp; a second request would mean that the engine asked twice.
    EXPECT_EQ(timestamping.authority.requestCount(), 1);

    const std::filesystem::path saved = scratch.path() / "signed.xml";
    // Two independent checks: xmlsec1 for the signature itself, then openssl for the time-stamp
    // token inside it.
    const auto core = notar2::test::xmlsecVerifyXades(saved, hierarchy);
    EXPECT_EQ(core.exitCode, 0) << core.output;
    const auto token =
        notar2::test::opensslVerifyTimestamp(saved, hierarchy, timestamping.certificate);
    EXPECT_TRUE(notar2::test::timestampVerified(token)) << token.output;

    verifyInWizard(path("signed.xml"));
    EXPECT_EQ(status(), validStatus());
    auto* facts = control<QLabel>("lblStatusXades");
    EXPECT_TRUE(facts->isVisible());
    const QStringList lines = facts->text().split('\n');
    // The lines are addressed by index below, so their number has to be right first.
    ASSERT_EQ(lines.size(), 2) << facts->text().toStdString();
    // The rest of the time changes from run to run, so just its first digits are compared.
    EXPECT_TRUE(lines[0].startsWith("XAdES B-T, signing time 20")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Time-stamp 20")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QString(" from ") + notar2::test::kTimestampingSubject))
        << lines[1].toStdString();
    expectStatusShownWhole(form());

    close();
    const std::string settings = settingsText();
    EXPECT_NE(settings.find("\nXadesProfile=xades-t\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\nTimestampUrl=" + url.toStdString() + "\n"), std::string::npos)
        << settings;
}

TEST_F(OperationTest, AChangedDocumentIsNotValid) {
    startWith({{"doc.xml", kDocument}});
    walkToSummary();
    run();
    ASSERT_EQ(status(), signedStatus());
    std::string changed = scratch.read("signed.xml");
    // One letter changes and the length stays at 7 characters, so the file remains well-formed and
    // just the signed content differs. If the text were not there, replace would throw
    // std::out_of_range.
    changed.replace(changed.find(">alpha<"), 7, ">alphA<");
    scratch.write("changed.xml", changed);
    verifyInWizard(path("changed.xml"));
    EXPECT_EQ(status(), failedStatus(false, -12));

    // The verdict is longer than its row: it wraps, and the rows below it move down.
    auto* verdict = control<QLabel>("lblStatus");
    const QFontMetrics metrics = verdict->fontMetrics();
    // First shows that the text really is too wide for one line; without that the height compared
    // next would say nothing about wrapping.
    EXPECT_GT(metrics.horizontalAdvance(verdict->text()), verdict->width()) << "fits one line";
    EXPECT_GE(verdict->height(), 2 * metrics.height()) << "shown on one line";
    expectStatusShownWhole(form());
}

// Every verdict and description the status page can show fits it at the window's size.
TEST_F(WizardTest, StatusPageShowsEveryStatusTextWhole) {
    // No operation runs here: the status page is brought to the front and its labels are filled by
    // hand, so every text can be measured quickly.
    start();
    auto* pages = control<QTabWidget>("pc");
    pages->setCurrentWidget(control<QWidget>("TabSheet11"));
    std::vector<StatusDisplay> displays;
    for (const bool signing : {true, false}) {
        // Runs from 1, the one value passed as success, down to -64, the code of a cancelled
        // operation. That makes 66 results for signing and 66 for verifying.
        for (int result = 1; result >= -64; --result) {
            displays.push_back(statusDisplay(signing, result == 1, result));
        }
    }
    // With this one there are 133 displays. Its description contains a path, so it is longer than
    // a plain code text.
    displays.push_back(unsavedDisplay("/home/alice/Documents/Invoices 2024/invoice-0815-signed.xml",
                                      "No space left on device"));
    for (const StatusDisplay& display : displays) {
        SCOPED_TRACE(display.code.toStdString() + " " + display.status.toStdString());
        control<QLabel>("lblStatus")->setText(display.status);
        control<QLabel>("lblStatusErrCode")->setText(display.code);
        control<QLabel>("lblStatusErrDesc")->setText(display.description);
        expectStatusShownWhole(form());
    }
}

// The engine's refusals reach the status page with their code and text.
TEST_F(OperationTest, ShowsTheEnginesRefusals) {
    // A listed "file" that is an address ending in ".xml": an XML document for the wizard,
    // signed enveloped by the defaults; a URL for the engine, which signs URLs detached only.
    startWith({{"http://127.0.0.1:9/doc.xml", ""}});
    walkToSummary();
    run();
    // The engine answers with -46, and the page has to show that number together with its text
    // from codeText.
    EXPECT_EQ(status(), failedStatus(true, -46));
}

// Enveloped with no element chosen: the engine needs node paths for that.
TEST_F(OperationTest, AnEnvelopedSignatureNeedsAChosenElement) {
    startWith({{"doc.xml", kDocument}}, "AdvancedOptions=1\n", "SignatureType=1\n");
    walkToSummary([&] {
        // The document element starts out selected, so a click with Ctrl removes it; a plain click
        // would leave it selected.
        pick({"root"}, true);  // Ctrl takes the document element out of the selection
        EXPECT_TRUE(control<QTreeWidget>("tvNodes")->selectedItems().isEmpty());
    });
    EXPECT_EQ(form().state().nodePaths, "");
    run();
    EXPECT_EQ(status(), failedStatus(true, -47));
    // A refused signing must not leave even an empty file at the destination.
    EXPECT_FALSE(scratch.exists("signed.xml"));
}

// The defaults sign as the engine's sign does, though the worker goes to signWithOptions for
// progress and cancel: a certificate with an elliptic-curve key is refused (-5).
TEST_F(OperationTest, TheDefaultsRefuseAnEllipticCurveKeyAsSignDoes) {
    notar2::test::CertificateSpec spec = notar2::test::named("Elliptic Signer");
    spec.ellipticKey = true;
    const notar2::test::TestCertificate elliptic = hierarchy.issue(spec);
    store.addToMy(elliptic, "elliptic");
    // Replaces the thumbprint set by the fixture. Both certificates are in the store, and this
    // decides which of them signs.
    setenv("NOTAR2_CERT", elliptic.thumbprintHex().c_str(), 1);
    startWith({{"doc.xml", kDocument}});
    walkToSummary();
    run();
    EXPECT_EQ(status(), failedStatus(true, -5));
    EXPECT_FALSE(scratch.exists("signed.xml"));
}

TEST_F(OperationTest, ReplacesALongerDestinationWhole) {
    // 100011 characters, far longer than the signature, with a recognisable end. Writing over the
    // start without shortening the file would leave that end in place.
    scratch.write("signed.xml", std::string(100000, 'o') + "old content");
    startWith({{"notes.txt", kNotes}});
    walkToSummary();
    run();
    EXPECT_EQ(status(), signedStatus());
    const std::string saved = scratch.read("signed.xml");
    EXPECT_EQ(saved.find("old content"), std::string::npos);
    EXPECT_LT(saved.size(), 100000U);
    // "</ds:Signature>" has 15 characters, so the last one must start 15 before the end of the
    // file.
    EXPECT_EQ(saved.rfind("</ds:Signature>"), saved.size() - 15) << "nothing after the document";
    const auto verified = xmlsec("signed.xml", kReferencedFiles);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// A case's name in the test's name.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
    // Used unchanged, so these names may contain only letters, digits and underscores.
    return param.param.name;
}

// Keeps the process's file size limit at `bytes` for its lifetime, as on a file system with
// that much room left, and the signal that would end the process at the limit ignored.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The old limit is read first and copied, because the destructor needs it unchanged.
        getrlimit(RLIMIT_FSIZE, &previous_);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the program can report.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Just the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handler, so no write can meet the low limit with
        // the signal active again.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit a second time, and perhaps too early, when it is destroyed.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// Put at the destination beforehand; finding it unchanged afterwards shows that a failed or
// cancelled signing lost nothing.
const char* const kPrevious = "the previous signature";

// One way in which a destination can refuse to be written, with the reason the user must be told.
struct Unwritable {
    const char* name;
    // Prepares the destination and returns its path; `during` is set to what must live while
    // the signing runs.
    std::function<QString(OperationTest&, std::shared_ptr<void>& during)> prepare;
    const char* reason;  // the system's words at the end of the description
};

void PrintTo(const Unwritable& u, std::ostream* out) { *out << u.name; }

const Unwritable kUnwritable[] = {
    {"MissingFolder",
     [](OperationTest& t, std::shared_ptr<void>&) { return t.path("missing/signed.xml"); },
     "No such file or directory"},
    {"ReadOnlyFileInReadOnlyFolder",
     [](OperationTest& t, std::shared_ptr<void>& during) {
         // Both modes are needed. With a writable folder a new file could take the old one's
         // place, and a writable file would be overwritten where it is.
         const auto file = t.scratch.write("locked/signed.xml", kPrevious);
         fs::permissions(file, fs::perms(0444));
         fs::permissions(file.parent_path(), fs::perms(0555));
         // Made last, after the files have been prepared, and kept alive through `during` until
         // the signing is over. The shared_ptr<void> still runs the right destructor, because
         // make_shared knew the type.
         during = std::make_shared<notar2::test::FileModesEnforced>();
         return t.path("locked/signed.xml");
     },
     "Permission denied"},
    {"FullFileSystem",
     [](OperationTest& t, std::shared_ptr<void>& during) {
         t.scratch.write("signed.xml", kPrevious);
         // The limit applies to every file the process writes while it lasts, so it must be lifted
         // before the test goes on to its checks.
         during = std::make_shared<FileSizeLimit>(1024);  // less than one signature
         return t.path("signed.xml");
     },
     "File too large"},
    {"FullDevice",
     [](OperationTest& t, std::shared_ptr<void>&) {
         // A device of the test's own, so that a device replaced by a file harms nothing.
         const auto node = t.scratch.path() / "full";
         // On Linux the device numbers 1 and 7 are those of /dev/full, where each write fails for
         // want of space. Making a device needs special rights; without them the system's own one
         // is used.
         const bool made = mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
         return made ? t.path("full") : QString("/dev/full");
     },
     "No space left on device"},
};

class UnwritableDestination : public OperationTest,
                              public testing::WithParamInterface<Unwritable> {};

// A signature that cannot be saved is no success: the user has nothing to show for it, and
// whatever the destination held before is still there.
TEST_P(UnwritableDestination, IsAFailureThatLosesNothing) {
    std::shared_ptr<void> during;
    const QString destination = GetParam().prepare(*this, during);
    // Both facts are noted before the signing, as the state to which the destination is compared
    // afterwards.
    const bool existed = fs::exists(destination.toStdString());
    const bool device = fs::is_character_file(destination.toStdString());
    // Naming the key in `main` keeps startWith from adding its own destination.
    startWith({{"notes.txt", kNotes}}, "SaveFileName=" + destination.toStdString() + "\n");
    walkToSummary();
    run();
    // Ends the special conditions right after the run, so that the checks below work under normal
    // ones.
    during.reset();

    const StatusPage shown = status();
    EXPECT_EQ(shown.status, "There was an error during signing process.");
    EXPECT_EQ(shown.colour, QColor(Qt::red));
    // The engine did make the signature, so there is no error code to show; the failure is told in
    // the description alone.
    EXPECT_EQ(shown.code, "None");
    EXPECT_TRUE(shown.description.startsWith("The signed data could not be saved to '" +
                                             destination + "': "))
        << shown.description.toStdString();
    EXPECT_TRUE(shown.description.endsWith(GetParam().reason)) << shown.description.toStdString();

    const fs::path file = destination.toStdString();
    EXPECT_EQ(fs::exists(file), existed);
    if (device) {
        // Saving by putting a new file in the destination's place would turn the device into an
        // ordinary file, which this would notice.
        EXPECT_TRUE(fs::is_character_file(file)) << "the device was replaced";
    } else if (existed) {
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kPrevious);
    }
    // The folder does not exist in the MissingFolder case, and listing it would throw.
    if (fs::exists(file.parent_path())) {
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            // Looks for names that continue the destination's own after a dot, so something like
            // "signed.xml.tmp" would be reported.
            EXPECT_EQ(entry.path().filename().string().find(file.filename().string() + "."),
                      std::string::npos)
                << "a temporary file was left: " << entry.path();
        }
        fs::permissions(file.parent_path(), fs::perms(0755));
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, UnwritableDestination, testing::ValuesIn(kUnwritable),
                         caseName<Unwritable>);

// A file the user may write, in a folder the user may not, is overwritten in place.
TEST_F(OperationTest, ADestinationInALockedFolderIsWrittenInPlace) {
    // The file itself stays writable, unlike in the read-only case above; just its folder refuses
    // new entries.
    const auto file = scratch.write("locked/signed.xml", kPrevious);
    fs::permissions(file.parent_path(), fs::perms(0555));
    startWith({{"notes.txt", kNotes}}, "SaveFileName=" + file.string() + "\n");
    walkToSummary();
    {
        // Lives for the run alone, so the modes are given back and the result is checked under
        // normal conditions.
        const notar2::test::FileModesEnforced asAnyUser;
        run();
    }
    // Entries of a read-only folder cannot be deleted, so the mode is restored before the scratch
    // folder is cleared.
    fs::permissions(file.parent_path(), fs::perms(0755));
    EXPECT_EQ(status(), signedStatus());
    const auto verified = xmlsec("locked/signed.xml", kReferencedFiles);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// The two operations tried without an engine; `signing` selects which of the two verdicts is
// expected.
struct Absent {
    const char* name;
    const char* action;  // settings line that chooses it
    bool signing;
};

class WizardWithoutEngine : public OperationTest, public testing::WithParamInterface<Absent> {};

TEST_P(WizardWithoutEngine, SaysSoAndFailsWithCodeZero) {
    // Set before startWith, since the window is opened there and has to get this path.
    engineFile = path("nowhere/libnotar2.so");
    scratch.write("old.xml", kDocument);
    // The settings serve both cases: signing finds its file in the list, verifying finds its own
    // under ValidateFileName.
    startWith({{"notes.txt", kNotes}}, std::string(GetParam().action) + "ValidateFileName=" +
                                           path("old.xml").toStdString() + "\n");
    walkToSummary();
    run();
    // Exactly one message, and it comes with the last press: walkToSummary would have failed on an
    // earlier one.
    EXPECT_EQ(dialogs.messages, QStringList{"Can't find Notar2.dll. Error: 2"});
    EXPECT_EQ(status(), failedStatus(GetParam().signing, 0));
    // Code 0 belongs to no result of the engine, and codeText has this general text for it.
    EXPECT_EQ(status().description, "Unknown Error");
    EXPECT_FALSE(scratch.exists("signed.xml"));
}

INSTANTIATE_TEST_SUITE_P(Operations, WizardWithoutEngine,
                         testing::Values(Absent{"Signing", "ValidateAction=0\n", true},
                                         Absent{"Verifying", "ValidateAction=1\n", false}),
                         caseName<Absent>);

// One kind of operation and the message naming the function that the library lacks; `main` and
// `advanced` bring about that kind.
struct MissingFunction {
    const char* name;
    Files files;
    std::string main;
    std::string advanced;
    const char* message;
    bool signing;
};

class WizardWithoutFunction : public OperationTest,
                              public testing::WithParamInterface<MissingFunction> {};

TEST_P(WizardWithoutFunction, NamesTheFunctionOfTheOperation) {
    // A library of the toolkit that is not the engine: it loads, and exports none of the
    // engine's functions.
    engineFile = QStringLiteral(NOTAR2_TEST_LIBRARY_DIR "/libnotar2certsvc.so");
    const MissingFunction& m = GetParam();
    scratch.write("old.xml", kDocument);
    // The address and the file to verify are given in every case, but just the cases whose
    // ValidateAction asks for them use them.
    startWith(m.files,
              m.main + "URL=http://127.0.0.1:9/\nValidateFileName=" +
                  path("old.xml").toStdString() + "\n",
              m.advanced);
    walkToSummary();
    run();
    EXPECT_EQ(dialogs.messages, QStringList{m.message});
    // The library was loaded but nothing could be called, so the result is code 0, as with no
    // library at all.
    EXPECT_EQ(status(), failedStatus(m.signing, 0));
}

// Five cases go through the kinds of operation with the default digest. In the two with another
// digest the message names signWithOptions whatever the kind, and "SHA512" shows that capitals are
// accepted.
INSTANTIATE_TEST_SUITE_P(
    EachKind, WizardWithoutFunction,
    testing::Values(MissingFunction{"SingleFile",
                                    {{"notes.txt", kNotes}},
                                    {},
                                    {},
                                    "Can't find signFile() function in Notar2.dll.",
                                    true},
                    MissingFunction{"SeveralFiles",
                                    {{"notes.txt", kNotes}, {"b.txt", kNotes}},
                                    {},
                                    {},
                                    "Can't find signFiles() function in Notar2.dll.",
                                    true},
                    MissingFunction{"XmlDocument",
                                    {{"doc.xml", kDocument}},
                                    {},
                                    {},
                                    "Can't find signXMLFile() function in Notar2.dll.",
                                    true},
                    MissingFunction{"Url",
                                    {},
                                    "ValidateAction=2\n",
                                    {},
                                    "Can't find signURL() function in Notar2.dll.",
                                    true},
                    // With a digest other than SHA-1 the signing needs signWithOptions.
                    MissingFunction{"SingleFileWithDigest",
                                    {{"notes.txt", kNotes}},
                                    "DigestAlgorithm=sha384\n",
                                    {},
                                    "Can't find signWithOptions() function in Notar2.dll.",
                                    true},
                    MissingFunction{"UrlWithDigest",
                                    {},
                                    "ValidateAction=2\nDigestAlgorithm=SHA512\n",
                                    {},
                                    "Can't find signWithOptions() function in Notar2.dll.",
                                    true},
                    MissingFunction{"Verification",
                                    {},
                                    "ValidateAction=1\n",
                                    {},
                                    "Can't find verifySignature() function in Notar2.dll.",
                                    false}),
    caseName<MissingFunction>);

TEST_F(OperationTest, TheFirstTickAfterTheWorkerEndedShowsTheStatus) {
    startWith({{"notes.txt", kNotes}});
    walkToSummary();
    // Pressed without the mouse, so that no event is processed before the worker is waited for.
    form().bNextClick();
    ASSERT_EQ(page(), "TabSheet12");
    const ProgressThread* worker = form().worker();
    ASSERT_NE(worker, nullptr);
    // Waits without handling events, so the timer cannot tick in the meantime: the worker is done
    // while the window still shows the progress page.
    while (!worker->finished()) {
        std::this_thread::yield();
    }
    auto* pie = control<TPie>("Pie1");
    // Read before events are handled again, so any difference later comes from the ticks after the
    // worker's end.
    const int angle = pie->startAngle();
    ASSERT_TRUE(waitUntil([&] { return page() == "TabSheet11"; }));
    // One tick takes 3 off the angle, for instance 89 to 86, or jumps back to 89 from below -269.
    // A second tick would give a different value.
    EXPECT_EQ(pie->startAngle(), angle < -269 ? 89 : angle - 3) << "one tick";
    EXPECT_EQ(form().worker(), nullptr);
    EXPECT_EQ(status(), signedStatus());
}

TEST_F(OperationTest, ThePieGrowsThreeDegreesATickInACycleOf121Ticks) {
    auto* pie = control<TPie>("Pie1");
    EXPECT_EQ(pie->endAngle(), 90);
    ASSERT_EQ(pie->startAngle(), 89);
    // The sweep is the end angle less the start angle: 90 - 89 = 1, and with -268 below it is 90 +
    // 268 = 358.
    EXPECT_EQ(pie->sweep(), 1);
    std::vector<int> angles;
    for (int tick = 0; tick < 121; ++tick) {
        // Called directly instead of waiting for the timer, so the 121 ticks take no time and none
        // can be missed.
        form().Timer1Timer();  // no operation runs: the pie only turns
        angles.push_back(pie->startAngle());
    }
    EXPECT_EQ(angles.front(), 86);
    // After 120 ticks the angle is 89 - 360 = -271. That is below -269, so tick 121 goes back to
    // 89.
    EXPECT_EQ(angles[119], -271);
    EXPECT_EQ(angles.back(), 89) << "back at the start after 121 ticks";
    for (std::size_t i = 1; i < angles.size(); ++i) {
        EXPECT_EQ(angles[i], angles[i - 1] < -269 ? 89 : angles[i - 1] - 3) << "tick " << i;
    }
    pie->setStartAngle(-268);
    EXPECT_EQ(pie->sweep(), 358);
    pie->setStartAngle(-270);
    EXPECT_EQ(pie->sweep(), 360) << "the whole disc";
}

// Closing the window while the engine works waits for it: the signature is still saved.
TEST_F(OperationTest, ClosingTheWindowWaitsForTheOperation) {
    notar2::test::CrlServer server;
    // The delay of 1.5 seconds keeps the worker busy while the window is being closed.
    server.serve("slow.html", {'<', 'p', '/', '>'}, notar2::test::CrlServer::Behaviour::Slow,
                 std::chrono::milliseconds(1500));
    startWith({}, "ValidateAction=2\nURL=" + server.url("slow.html") + "\n");
    walkToSummary();
    // Pressed with next() and not run(), which would wait for the end and leave nothing to
    // interrupt.
    next();
    ASSERT_EQ(page(), "TabSheet12");
    ASSERT_NE(form().worker(), nullptr);
    close();
    // close() may return only when the worker is gone, so the saved file can be looked for at
    // once.
    EXPECT_EQ(form().worker(), nullptr);
    EXPECT_TRUE(scratch.exists("signed.xml"));
    EXPECT_EQ(server.requestCount("slow.html"), 1);
}

// A long signing (a few hundred MB carried enveloping) while the progress page shows how far
// the engine is: its button asks, Yes stops the engine, the status page says so, and the
// destination keeps, byte for byte, what it held.
TEST_F(OperationTest, CancellingALongSigningKeepsTheDestination) {
    const fs::path large = scratch.write("large.bin", "x");
    // Grows the file from one byte to 300 * 1048576 = 314572800 bytes, filled up with zeros. It is
    // listed with empty content below, so startWith does not write it again.
    fs::resize_file(large, 300u << 20);
    scratch.write("signed.xml", kPrevious);
    startWith({{"large.bin", ""}}, "AdvancedOptions=1\n", "SignatureType=2\n");
    walkToSummary();
    next();
    ASSERT_EQ(page(), "TabSheet12");
    EXPECT_EQ(form().state().lastSigType, SIG_TYPE_ENVELOPING);
    EXPECT_EQ(nextText(), "Cancel");
    auto* amount = control<QLabel>("lblProgressAmount");
    auto* phase = control<QLabel>("lblProgressPhase");
    // Also ends when the page changes, so a signing that finishes too soon is reported by the next
    // line and not by a timeout.
    ASSERT_TRUE(waitUntil([&] { return !phase->text().isEmpty() || page() != "TabSheet12"; }));
    ASSERT_EQ(page(), "TabSheet12") << "the signing ended before it could be cancelled";
    EXPECT_TRUE(QStringList({"Reading", "Digesting", "Signing", "Writing"}).contains(phase->text()))
        << phase->text().toStdString();
    EXPECT_TRUE(amount->text().endsWith('%')) << amount->text().toStdString();

    // The answer must be waiting before the press, because the question is asked during it.
    dialogs.yesNoAnswers.push_back(true);
    next();
    EXPECT_EQ(dialogs.questions, QStringList{"Cancel the signing? Nothing will be saved."});
    ASSERT_TRUE(waitUntil([&] { return form().worker() == nullptr && page() == "TabSheet11"; }));
    const StatusPage shown = status();
    EXPECT_EQ(shown.status,
              "Cancelled: nothing was signed and the destination was left as it was.");
    EXPECT_EQ(shown.code, "-64");
    EXPECT_EQ(shown.description, "Cancelled by the caller");
    // The user wanted this end, so it must not look like an error.
    EXPECT_NE(shown.colour, QColor(Qt::red));
    expectStatusShownWhole(form());
    EXPECT_EQ(scratch.read("signed.xml"), kPrevious);
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        EXPECT_EQ(entry.path().filename().string().find("signed.xml."), std::string::npos)
            << "a temporary file was left: " << entry.path();
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// A verification that waits for a web resource the server holds back: the cancel ends the
// wait, and the status page says that nothing was checked.
TEST_F(OperationTest, CancellingAVerificationEndsAStalledDownload) {
    notar2::test::CrlServer server;
    // Kept in a variable so that the page has the same content both times; just the delay differs
    // between signing and verifying.
    const std::vector<unsigned char> body = {'<', 'p', '/', '>'};
    server.serve("page.html", body);
    startWith({}, "ValidateAction=2\nURL=" + server.url("page.html") + "\n");
    walkToSummary();
    run();
    ASSERT_EQ(status(), signedStatus());
    // The same address now answers after a minute, so the verification is still waiting for it
    // when the cancel comes.
    server.serve("page.html", body, notar2::test::CrlServer::Behaviour::Slow,
                 std::chrono::seconds(60));
    // The steps of verifyInWizard are written out here, because that helper waits until the
    // verification is over.
    next();
    click("RadioButton2");
    next();
    type("edValidateFile", path("signed.xml"));
    next();
    ASSERT_EQ(page(), "TabSheet9");
    next();
    ASSERT_EQ(page(), "TabSheet12");
    EXPECT_EQ(nextText(), "Cancel");
    auto* phase = control<QLabel>("lblProgressPhase");
    // The cancel has to meet the download itself, so the test waits for exactly this phase.
    ASSERT_TRUE(waitUntil([&] { return phase->text() == "Fetching" || page() != "TabSheet12"; }));
    ASSERT_EQ(page(), "TabSheet12") << "the verification ended before it could be cancelled";

    dialogs.yesNoAnswers.push_back(true);
    next();
    EXPECT_EQ(dialogs.questions, QStringList{"Cancel the verification?"});
    ASSERT_TRUE(waitUntil([&] { return form().worker() == nullptr && page() == "TabSheet11"; }));
    const StatusPage shown = status();
    EXPECT_EQ(shown.status, "Cancelled: the signature was not checked.");
    EXPECT_EQ(shown.code, "-64");
    EXPECT_EQ(shown.description, "Cancelled by the caller");
    // One request from the signing and one from the verification; the cancelled download was not
    // tried again.
    EXPECT_EQ(server.requestCount("page.html"), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// No to the question lets the operation go on to its end.
TEST_F(OperationTest, NoToTheCancelQuestionLetsTheSigningFinish) {
    scratch.write("signed.xml", kPrevious);
    startWith({{"notes.txt", kNotes}});
    walkToSummary();
    // Pressed without the mouse, so that the operation cannot end between the two presses.
    form().bNextClick();
    ASSERT_EQ(page(), "TabSheet12");
    // The same button starts the operation and, while it runs, asks whether to cancel it. The No
    // has to be queued before the second press.
    dialogs.yesNoAnswers.push_back(false);
    form().bNextClick();
    EXPECT_EQ(dialogs.questions, QStringList{"Cancel the signing? Nothing will be saved."});
    ASSERT_TRUE(waitUntil([&] { return form().worker() == nullptr && page() == "TabSheet11"; }));
    EXPECT_EQ(status(), signedStatus());
    EXPECT_EQ(nextText(), "Start");
    // The old text at the destination must have been replaced by a complete signature.
    const auto verified = xmlsec("signed.xml", kReferencedFiles);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// The engine's own dialogs appear over the wizard on its thread while the worker waits, and
// the pie keeps turning meanwhile.
TEST_F(OperationTest, TheEnginesDialogsAppearOnTheWindowsThread) {
    // Set before the window is started, so that the engine shows its own windows in this test.
    setenv("NOTAR2_UI", "qt", 1);
    startWith({{"notes.txt", kNotes}});
    walkToSummary();
    auto* pie = control<TPie>("Pie1");
    bool pickerOnGuiThread = false;
    bool pieTurned = false;
    bool statusShown = false;
    // Empty at first and filled from within the picker's callback; a second driver made now could
    // act on the picker instead of the status window.
    std::optional<notar2::test::ModalDriver> closeStatus;
    notar2::test::ModalDriver picker([&](QWidget* window) {
        pickerOnGuiThread = window->thread() == qApp->thread();
        const int angle = pie->startAngle();
        // waitUntil keeps handling events while the picker is open, so the timer can turn the pie
        // behind it.
        pieTurned = waitUntil([&] { return pie->startAngle() != angle; });
        notar2::test::clickRow(window->findChild<QTreeWidget*>(QStringLiteral("certificateList")),
                               0);
        // The status window comes next, when the signature is made.
        closeStatus.emplace([&](QWidget* status) {
            statusShown = status->windowTitle() == QStringLiteral("Status");
            notar2::test::click(status, "okButton");
        });
        // Pressed last, when the driver for the next window is in place, because this lets the
        // worker go on.
        notar2::test::click(window, "okButton");
    });
    run();
    EXPECT_TRUE(picker.ran());
    EXPECT_TRUE(pickerOnGuiThread);
    EXPECT_TRUE(pieTurned);
    // The optional is still empty if the picker never opened, and reading it would then be
    // undefined.
    ASSERT_TRUE(closeStatus.has_value());
    EXPECT_TRUE(closeStatus->ran());
    EXPECT_TRUE(statusShown);
    EXPECT_EQ(status(), signedStatus());
    EXPECT_TRUE(scratch.exists("signed.xml"));
}

}  // namespace
}  // namespace notar2::wizard::test
