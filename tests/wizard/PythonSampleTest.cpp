// The Python samples of the status page, run: after a real operation through the wizard each
// sample is taken from its button, given the real HMAC password in place of the placeholder and
// run by python3 with the package from the source tree against the built engine and the
// registered automation server.  What it writes to standard output must verify, through the
// engine and through xmlsec1.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EngineLibrary.h"
#include "OperationFixture.h"
#include "Verifiers.h"
#include "httpd/CrlServer.h"
#include "samples/CodeSamples.h"

namespace notar2::wizard::test {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

const char* const kDocument = "<root><a>alpha</a><b><b0>zero</b0><b1>one</b1></b></root>";
const char* const kNotes = "some notes\n";
const char* const kPassword = "correct horse";

const std::vector<std::string> kReferencedFiles = {"--enabled-reference-uris",
                                                   "empty,same-doc,local,remote"};

enum class Then {
    Nothing,        // the samples sign again
    VerifySigned,   // the wizard verifies what it signed, and so do the samples
    VerifyChanged,  // the same with the signed document changed first
};

struct SampleRun {
    const char* name;
    Files files;
    std::string main;  // "{url}" stands for the loopback server's page
    std::string advanced;
    std::function<void(OperationTest&)> onNodePage;
    Then then;
    // Options for xmlsec1 over the samples' standard output when they sign, if it reads what
    // they sign; a verification's samples write nothing there.
    std::optional<std::vector<std::string>> xmlsec;
    int exitCode;                  // of both samples
    const char* firstLine;         // the start of both samples' standard error
    const char* method = nullptr;  // a signature method the samples' signatures must have
};

void PrintTo(const SampleRun& r, std::ostream* out) { *out << r.name; }

const SampleRun kRuns[] = {
    {"XmlDocumentWithNodePaths",
     {{"doc.xml", kDocument}},
     "AdvancedOptions=1\n",
     "SignatureType=1\nSignInSeparateFile=1\n",
     [](OperationTest& t) {
         t.pick({"root", "b"});
     },
     Then::Nothing,
     std::vector<std::string>{"--id-attr:Id", "b"},
     0,
     "Error: 1\n"},
    {"OneFileEnvelopingWithPassword",
     {{"notes.txt", kNotes}},
     "AdvancedOptions=1\nKeyType=1\n",
     "SignatureType=2\n",
     {},
     Then::Nothing,
     // Its Object element has no prefix, which xmlsec1 takes for no Object of XML-Signature.
     std::nullopt,
     0,
     "Error: 1\n"},
    {"SeveralFiles",
     {{"a.xml", kDocument}, {"b.txt", kNotes}},
     {},
     {},
     {},
     Then::Nothing,
     kReferencedFiles,
     0,
     "Error: 1\n"},
    {"Url",
     {},
     "ValidateAction=2\nURL={url}\n",
     {},
     {},
     Then::Nothing,
     kReferencedFiles,
     0,
     "Error: 1\n"},
    {"XmlDocumentWithSha512",
     {{"doc.xml", kDocument}},
     "DigestAlgorithm=sha512\n",
     {},
     {},
     Then::Nothing,
     std::vector<std::string>{},
     0,
     "Error: 1\n",
     "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"},
    {"UrlWithPasswordAndSha256",
     {},
     "ValidateAction=2\nURL={url}\nKeyType=1\nDigestAlgorithm=sha256\n",
     {},
     {},
     Then::Nothing,
     std::vector<std::string>{"--enabled-reference-uris", "empty,same-doc,local,remote",
                              "--hmackey", "hmac.key"},
     0,
     "Error: 1\n",
     "http://www.w3.org/2001/04/xmldsig-more#hmac-sha256"},
    // The certificate names no revocation list: signed, and the check failed.
    {"RevocationUnchecked",
     {{"doc.xml", kDocument}},
     "CheckCRL=1\n",
     {},
     {},
     Then::Nothing,
     std::vector<std::string>{},
     3,
     "Error: -34\n"},
    {"Verification", {{"doc.xml", kDocument}}, {}, {}, {}, Then::VerifySigned, {}, 0, "Error: 1\n"},
    {"VerificationOfAChangedDocument",
     {{"doc.xml", kDocument}},
     {},
     {},
     {},
     Then::VerifyChanged,
     std::nullopt,
     1,
     "Error: -12"},
};

class PythonSample : public OperationTest, public testing::WithParamInterface<SampleRun> {
  protected:
    void SetUp() override {
#if defined(NOTAR2_SANITIZED)
        GTEST_SKIP() << "python3 cannot load the sanitizers' instrumented libraries";
#endif
        const auto registered = notar2::test::runProgram({NOTAR2_REGSVR, NOTAR2_COM_SERVER});
        ASSERT_EQ(registered.exitCode, 0) << registered.output;
    }

    // Runs the sample of `button` as a program, with `password` for the placeholder that stands
    // for it when the operation used one; its standard output goes to `output`.
    notar2::test::ProgramRun runSample(const char* button, const char* password,
                                       const std::string& output) {
        const auto [caption, text] = pressSampleButton(button);
        EXPECT_EQ(caption, "Python Code");
        std::string program = text.toStdString();
        const std::string placeholder = kPasswordPlaceholder;
        const auto at = program.find(placeholder);
        EXPECT_EQ(at != std::string::npos, password != nullptr) << program;
        if (at != std::string::npos && password != nullptr) {
            program.replace(at, placeholder.size(), password);
        }
        const std::string file = std::string(button) + ".py";
        scratch.write(file, program);
        return notar2::test::runProgram({"env", "PYTHONPATH=" NOTAR2_PYTHON_DIR,
                                         "NOTAR2_LIBRARY=" NOTAR2_ENGINE, "python3", file},
                                        scratch.path() / output);
    }
};

TEST_P(PythonSample, RepeatsTheOperation) {
    const SampleRun& r = GetParam();
    scratch.write("hmac.key", kPassword);
    notar2::test::CrlServer server;
    server.serve("page.html", {'<', 'p', '/', '>'});
    std::string main = r.main;
    if (const auto at = main.find("{url}"); at != std::string::npos) {
        main.replace(at, 5, server.url("page.html"));
    }
    startWith(r.files, main, r.advanced);
    dialogs.passwords.push_back(kPassword);
    walkToSummary([&] {
        if (r.onNodePage) {
            r.onNodePage(*this);
        }
    });
    run();
    if (r.then == Then::VerifySigned) {
        ASSERT_EQ(status(), signedStatus());
        verifyInWizard(path("signed.xml"));
    } else if (r.then == Then::VerifyChanged) {
        ASSERT_EQ(status(), signedStatus());
        std::string changed = scratch.read("signed.xml");
        changed.replace(changed.find(">alpha<"), 7, ">alphA<");
        scratch.write("changed.xml", changed);
        verifyInWizard(path("changed.xml"));
    }

    const bool hmac = main.find("KeyType=1") != std::string::npos;
    const notar2::test::EngineLibrary engine;
    ASSERT_TRUE(engine.complete()) << engine.loadError();
    for (const char* button : {"bLanPython", "bLanPythonCOM"}) {
        SCOPED_TRACE(button);
        const std::string output = std::string(button) + ".out";
        const auto ran = runSample(button, hmac ? kPassword : nullptr, output);
        EXPECT_EQ(ran.exitCode, r.exitCode) << ran.output;
        EXPECT_EQ(ran.output.rfind(r.firstLine, 0), 0U) << ran.output;
        if (r.then != Then::Nothing) {
            EXPECT_EQ(scratch.read(output), "");
            continue;
        }
        const std::string written = scratch.read(output);
        ASSERT_NE(written.find("</ds:Signature>"), std::string::npos) << written;
        EXPECT_EQ(written.find(kPassword), std::string::npos);
        if (r.method != nullptr) {
            EXPECT_NE(written.find(std::string("Algorithm=\"") + r.method + "\""),
                      std::string::npos)
                << written;
        }
        const std::string file = path(output).toStdString();
        NOTAR_PROP check = notar2::test::makeRequest(file.c_str(), 0);
        check.hmacPassword = hmac ? kPassword : nullptr;
        EXPECT_EQ(engine.verify(check).error(), 1);
        if (r.xmlsec) {
            const auto verified = xmlsec(output, *r.xmlsec);
            EXPECT_EQ(verified.exitCode, 0) << verified.output;
        }
    }
}

std::string runName(const testing::TestParamInfo<SampleRun>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Wizard, PythonSample, testing::ValuesIn(kRuns), runName);

}  // namespace
}  // namespace notar2::wizard::test
