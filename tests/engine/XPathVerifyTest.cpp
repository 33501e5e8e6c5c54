// XPath in verification through the engine's verifySignature export: signatures made by
// xmlsec1 with the XPath transform, XPath Filter 2.0 and XPointer verify, and fail once what
// they cover is changed; hostile expressions are refused by the XPath limits, or stopped by a
// cancel from the progress callback, after which the engine verifies as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "SigningTest.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr const char* kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";

std::string transform(const std::string& algorithm, const std::string& content = "") {
    return "<ds:Transform Algorithm=\"" + algorithm + "\">" + content + "</ds:Transform>";
}

std::string xpathTransform(const std::string& expression) {
    return transform("http://www.w3.org/TR/1999/REC-xpath-19991116",
                     "<ds:XPath>" + expression + "</ds:XPath>");
}

constexpr const char* kFilter2 = "http://www.w3.org/2002/06/xmldsig-filter2";

// One expression of an XPath Filter 2.0 transform, with its filter ("intersect", ...).
std::string filterXPath(const std::string& filter, const std::string& expression) {
    return "<dsig-xpath:XPath xmlns:dsig-xpath=\"" + std::string(kFilter2) + "\" Filter=\"" +
           filter + "\">" + expression + "</dsig-xpath:XPath>";
}

// Nested counts over every node: with a few thousand nodes, hours of evaluation.
const char* const kNestedCounts =
    "count(//node()[count(//node()[count(//node()) &gt; 0]) &gt; 0]) &gt; 0";

// The processes whose parent is this one, zombies included.
std::vector<pid_t> childProcesses() {
    std::vector<pid_t> children;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry->path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(nameEnd + 1));
        std::string state;
        std::string parent;
        fields >> state >> parent;
        if (parent == self) {
            children.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return children;
}

const std::string kEnveloped = transform("http://www.w3.org/2000/09/xmldsig#enveloped-signature");
const std::string kNotSignature = xpathTransform("not(ancestor-or-self::ds:Signature)");

// A document with a signature template at the end of its root: `body` is the root's content.
std::string signedDocumentTemplate(const std::string& body, const std::string& reference,
                                   const std::string& transforms) {
    return "<root xmlns:ds=\"" + std::string(kDsig) + "\">" + body +
           "<ds:Signature><ds:SignedInfo>"
           "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>"
           "<ds:SignatureMethod Algorithm=\"" +
           kRsaSha256 + "\"/><ds:Reference URI=\"" + reference + "\"><ds:Transforms>" + transforms +
           "</ds:Transforms><ds:DigestMethod Algorithm=\"" + kSha256 +
           "\"/><ds:DigestValue/></ds:Reference></ds:SignedInfo><ds:SignatureValue/>"
           "<ds:KeyInfo><ds:X509Data/></ds:KeyInfo></ds:Signature></root>";
}

class XPathVerifyTest : public SigningTest {
  protected:
    void SetUp() override {
        SigningTest::SetUp();
        scratch_.write("signer.key", signer_.keyPem());
        // A short limit, so that the runaway case ends soon; benign cases take milliseconds.
        setenv("NOTAR2_XPATH_TIME_LIMIT_MS", "3000", 1);
    }
    void TearDown() override { unsetenv("NOTAR2_XPATH_TIME_LIMIT_MS"); }

    // Signs `templ` with xmlsec1; the signed text.
    std::string xmlsecSign(const std::string& templ) {
        const fs::path input = scratch_.write("template.xml", templ);
        const fs::path output = scratch_.path() / "xmlsec-signed.xml";
        const ProgramRun run = runProgram(
            {"xmlsec1", "--sign", "--output", output.string(), "--id-attr:Id", "a", "--privkey-pem",
             (scratch_.path() / "signer.key").string() + "," +
                 (scratch_.path() / "signer.pem").string(),
             "--enabled-reference-uris", "empty,same-doc", input.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return scratch_.read("xmlsec-signed.xml");
    }

    struct Verdict {
        int error;
        std::string status;
        std::string message;
    };
    Verdict verifyText(const std::string& text, const NOTAR_OPTIONS* options = nullptr) {
        const fs::path file = scratch_.write("to-verify.xml", text);
        const NOTAR_PROP prop = makeRequest(file.c_str(), 0);
        const EngineResult result =
            options != nullptr ? engine_.verifyWithOptions(prop, options) : engine_.verify(prop);
        return {result.error(), result.status() != nullptr ? result.status() : "",
                engine_.errorMessage()};
    }

    // A document of 1,500 elements signed with an XPath transform that keeps all but the
    // signature.
    std::string largeBenignSignature() {
        std::string body;
        for (int i = 0; i < 1500; ++i) {
            body += "<i>" + std::to_string(i) + "</i>";
        }
        return xmlsecSign(signedDocumentTemplate(body, "", kNotSignature));
    }
};

TEST_F(XPathVerifyTest, SignaturesWithXPathVerifyAndChangesAreFound) {
    const std::string body = "<a Id=\"a1\">alpha<b>beta</b></a><c>gamma</c>";
    struct Case {
        const char* name;
        std::string reference;
        std::string transforms;
        const char* covered;    // changed, the signature fails
        const char* uncovered;  // changed, it still verifies (null: everything is covered)
    };
    const Case kCases[] = {
        {"XPath transform, enveloped", "", kNotSignature, ">gamma<", nullptr},
        {"XPath transform after the enveloped-signature transform", "", kEnveloped + kNotSignature,
         ">alpha<", nullptr},
        {"XPath transform with here()", "",
         xpathTransform("count(ancestor-or-self::ds:Signature | "
                        "here()/ancestor::ds:Signature[1]) &gt; "
                        "count(ancestor-or-self::ds:Signature)"),
         ">beta<", nullptr},
        {"XPath transform selecting one element's text", "", xpathTransform("ancestor-or-self::c"),
         ">gamma<", ">alpha<"},
        {"XPath Filter 2.0, intersect then subtract", "",
         transform(kFilter2, filterXPath("intersect", "//a") + filterXPath("subtract", "//b")),
         ">alpha<", ">beta<"},
        {"XPath Filter 2.0, union", "",
         transform(kFilter2, filterXPath("intersect", "//b") + filterXPath("union", "//c")),
         ">gamma<", ">alpha<"},
        {"XPointer transform", "",
         transform("http://www.w3.org/2001/04/xmldsig-more/xptr",
                   "<XPointer xmlns=\"http://www.w3.org/2001/04/xmldsig-more/xptr\">"
                   "xpointer(id('a1'))</XPointer>"),
         ">beta<", ">gamma<"},
        {"XPointer reference to an Id", "#xpointer(id('a1'))", "", ">alpha<", ">gamma<"},
        {"XPointer reference to the document", "#xpointer(/)", kEnveloped, ">gamma<", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string signedText =
            xmlsecSign(signedDocumentTemplate(body, c.reference, c.transforms));
        const Verdict verdict = verifyText(signedText);
        EXPECT_EQ(verdict.error, 1) << verdict.message << "\n" << signedText;
        EXPECT_EQ(verdict.status, "111X");

        const Verdict changed = verifyText(replaced(signedText, c.covered, ">changed<"));
        EXPECT_EQ(changed.error, -12) << changed.message;
        EXPECT_EQ(changed.status, "110X");
        if (c.uncovered != nullptr) {
            const Verdict outside = verifyText(replaced(signedText, c.uncovered, ">changed<"));
            EXPECT_EQ(outside.error, 1) << outside.message;
        }
    }
}

// xml:id is an Id wherever it stands, declared or not: references by bare name, by XPointer and
// by XPath's id() find its element, and a value that stands twice is refused.
TEST_F(XPathVerifyTest, XmlIdIsAnId) {
    const std::string body = "<a xml:id=\"e1ID\">alpha<b>beta</b></a><c>gamma</c>";
    struct Case {
        const char* name;
        std::string reference;
        std::string transforms;
    };
    const Case kCases[] = {
        {"bare name", "#e1ID", ""},
        {"XPointer reference", "#xpointer(id('e1ID'))", ""},
        {"XPath transform with id()", "",
         kEnveloped + xpathTransform("count(ancestor-or-self::node() | id('e1ID')) = "
                                     "count(ancestor-or-self::node())")},
        {"XPath Filter 2.0 with id()", "",
         transform(kFilter2, filterXPath("intersect", "id('e1ID')"))},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string signedText =
            xmlsecSign(signedDocumentTemplate(body, c.reference, c.transforms));
        const Verdict verdict = verifyText(signedText);
        EXPECT_EQ(verdict.error, 1) << verdict.message << "\n" << signedText;
        EXPECT_EQ(verdict.status, "111X");
        EXPECT_EQ(verifyText(replaced(signedText, ">beta<", ">changed<")).error, -12);
        EXPECT_EQ(verifyText(replaced(signedText, ">gamma<", ">changed<")).error, 1);
        if (!c.reference.empty()) {
            // The same value on a second element, as xml:id or as Id: refused as a duplicate
            // Id is.
            for (const char* twin : {"<c xml:id=\"e1ID\">", "<c Id=\"e1ID\">"}) {
                const Verdict twice = verifyText(replaced(signedText, "<c>", twin));
                EXPECT_EQ(twice.error, -12) << twin;
                EXPECT_NE(twice.message.find("\"e1ID\" stands on more than one element"),
                          std::string::npos)
                    << twice.message;
            }
        }
    }
}

TEST_F(XPathVerifyTest, HostileExpressionsAreRefusedByTheLimits) {
    // A few thousand nodes, enough for an expression of nested counts to run for hours.
    const std::string benign = largeBenignSignature();
    ASSERT_EQ(verifyText(benign).error, 1);
    const std::string expression = "not(ancestor-or-self::ds:Signature)";

    struct Case {
        const char* name;
        std::string signedText;
        const char* message;
    };
    const Case kCases[] = {
        {"nested counts over every node", replaced(benign, expression, kNestedCounts),
         "exceeded its time limit of 3000 ms"},
        {"an expression of 5000 characters",
         replaced(benign, expression, expression + std::string(4960, ' ')),
         "more than the limit of 4096"},
        {"six transforms",
         xmlsecSign(signedDocumentTemplate("<i>0</i>", "",
                                           kEnveloped + kNotSignature + kNotSignature +
                                               kNotSignature + kNotSignature + kNotSignature)),
         "more than the limit of 5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Verdict refused = verifyText(c.signedText);
        EXPECT_EQ(refused.error, -10);
        EXPECT_NE(refused.message.find(c.message), std::string::npos) << refused.message;
        // The engine is unharmed: the next request verifies.
        const Verdict next = verifyText(benign);
        EXPECT_EQ(next.error, 1) << next.message;
        EXPECT_EQ(next.status, "111X");
    }
}

// Counts the reports of the verifying phase and cancels from the first one that finds an
// evaluating child alive, unless told never to cancel.
struct Watcher {
    bool cancel;
    int verifyingReports = 0;
    bool sawEvaluation = false;

    static int callback(void* context, std::uint64_t, std::uint64_t, int phase) {
        auto& self = *static_cast<Watcher*>(context);
        if (phase != NOTAR_PHASE_VERIFYING) {
            return 0;
        }
        ++self.verifyingReports;
        if (childProcesses().empty()) {
            return 0;
        }
        self.sawEvaluation = true;
        return self.cancel ? 1 : 0;
    }
    NOTAR_OPTIONS options() {
        NOTAR_OPTIONS record{};
        record.cbSize = sizeof record;
        record.progress = &Watcher::callback;
        record.progressContext = this;
        return record;
    }
};

// The callback is asked while the evaluating child runs; its cancel ends the child at once,
// not at the time limit, and the request answers -64 with nothing.
TEST_F(XPathVerifyTest, CancelFromTheCallbackStopsTheRunningEvaluation) {
    struct Case {
        const char* name;
        std::string transforms;
        const char* expression;  // replaced by a hostile one once signed
        const char* hostile;
    };
    const Case kCases[] = {
        {"XPath transform", kNotSignature, "not(ancestor-or-self::ds:Signature)", kNestedCounts},
        {"XPath Filter 2.0",
         transform(kFilter2, filterXPath("subtract", "//ds:Signature")),
         "//ds:Signature", "//node()[count(//node()[count(//node()) &gt; 0]) &gt; 0]"},
    };
    std::string body;
    for (int i = 0; i < 1500; ++i) {
        body += "<i>" + std::to_string(i) + "</i>";
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string benign = xmlsecSign(signedDocumentTemplate(body, "", c.transforms));
        const std::string hostile = replaced(benign, c.expression, c.hostile);
        ASSERT_NE(hostile, benign);
        // Far beyond the test's run: only the cancel can end the evaluation in time.
        setenv("NOTAR2_XPATH_TIME_LIMIT_MS", "600000", 1);
        ASSERT_TRUE(childProcesses().empty());

        Watcher cancelling{true};
        const NOTAR_OPTIONS cancelOptions = cancelling.options();
        const fs::path file = scratch_.write("to-verify.xml", hostile);
        const EngineResult result =
            engine_.verifyWithOptions(makeRequest(file.c_str(), 0), &cancelOptions);
        EXPECT_EQ(result.error(), -64) << engine_.errorMessage();
        EXPECT_EQ(result.xml(), nullptr);
        EXPECT_EQ(result.status(), nullptr);
        EXPECT_EQ(engine_.errorMessage(), "Cancelled by the caller");
        EXPECT_TRUE(cancelling.sawEvaluation);
        // The child was killed and reaped: no process, not even a zombie, is left.
        EXPECT_TRUE(childProcesses().empty());

        // The next request, with a callback that never cancels, verifies as before.
        setenv("NOTAR2_XPATH_TIME_LIMIT_MS", "3000", 1);
        Watcher watching{false};
        const NOTAR_OPTIONS watchOptions = watching.options();
        const Verdict next = verifyText(benign, &watchOptions);
        EXPECT_EQ(next.error, 1) << next.message;
        EXPECT_EQ(next.status, "111X");
        EXPECT_GE(watching.verifyingReports, 1);
        EXPECT_TRUE(childProcesses().empty());
    }
}

}  // namespace
}  // namespace notar2::test
