// Signing XML documents through the engine's `sign` export, as its callers do, with a test
// certificate chosen through the non-interactive picker or with an HMAC password.  Every
// signature made is checked by an independent verifier, and must fail there once one byte of
// the signed content changes.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "SigningTest.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

// Child elements count from zero: a is 0, b is 1 and c is 2; inside b, b0 is 0 and b1 is 1. No
// white space stands between them, so a line feed before a signature was put there by the engine.
// The Id on b1 is there to be replaced.
constexpr const char* kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<root><a>alpha</a><b><b0>beta zero</b0><b1 Id=\"old\">beta one</b1></b><c>gamma</c>"
    "</root>\n";

struct SignCase {
    const char* name;
    // Groups of steps separated by ";" and ended by "X;", which selects the element reached. Each
    // group starts again from the top.
    const char* nodePaths;
    int type;
    const char* ids;  // cURIId
    bool hmac;
    // Start tags the signed document must hold, and the references in order.
    std::vector<std::string> tags;
    // An empty string stands for a reference to the whole document, which needs no Id.
    std::vector<std::string> references;
    Verifier verifier;
    // Must be the complete text of one element, because the tamper check looks for it between the
    // end of one tag and the start of the next.
    const char* tampered;  // signed text to change by one byte
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SignCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const SignCase& c, std::ostream* os) { *os << c.name; }

// In detached and enveloped cases the walk starts at the document element: "2;X;1;0;X;" selects c,
// then b and its child b0. In enveloping cases it starts one level higher, at the Object, so a
// leading 0 is the copied root: "0;2;X;" is c and "X;" alone is the Object. Without cURIId the Ids
// are data1, data2 and so on; a listed value is used as it stands first and then counted on, as in
// a, a1, a2.
const SignCase kCases[] = {
    {"detached, first child",
     "0;X;",
     SIG_TYPE_DETACHED,
     nullptr,
     false,
     {"<a Id=\"data1\">"},
     {"#data1"},
     Verifier::Xmlsec,
     "alpha"},
    {"detached, nested element",
     "1;1;X;",
     SIG_TYPE_DETACHED,
     nullptr,
     true,
     {"<b1 Id=\"data1\">"},
     {"#data1"},
     Verifier::Xmlsec,
     "beta one"},
    {"detached, two groups",
     "2;X;1;0;X;",
     SIG_TYPE_DETACHED,
     nullptr,
     false,
     {"<c Id=\"data1\">", "<b0 Id=\"data2\">"},
     {"#data1", "#data2"},
     Verifier::Xmlsec,
     "beta zero"},
    {"enveloped, document element",
     "X;",
     SIG_TYPE_ENVELOPED,
     nullptr,
     false,
     {"<root>"},
     {""},
     Verifier::Xmlsec,
     "gamma"},
    {"enveloped, two groups count on",
     "0;X;1;X;",
     SIG_TYPE_ENVELOPED,
     nullptr,
     true,
     {"<a Id=\"data1\">", "<b Id=\"data2\">"},
     {"#data1", "#data2"},
     Verifier::Xmlsec,
     "alpha"},
    {"enveloping, the Object itself",
     "X;",
     SIG_TYPE_ENVELOPING,
     nullptr,
     false,
     {"<Object Id=\"data1\">"},
     {"#data1"},
     Verifier::Dsig,
     "gamma"},
    {"enveloping, copy of the document element",
     "0;X;",
     SIG_TYPE_ENVELOPING,
     nullptr,
     true,
     {"<root Id=\"data1\">"},
     {"#data1"},
     Verifier::XmlsecRenamedObject,
     "beta one"},
    {"enveloping, two groups",
     "0;2;X;0;1;0;X;",
     SIG_TYPE_ENVELOPING,
     nullptr,
     false,
     {"<c Id=\"data1\">", "<b0 Id=\"data2\">"},
     {"#data1", "#data2"},
     Verifier::XmlsecRenamedObject,
     "gamma"},
    {"one listed Id for three groups",
     "0;X;1;X;2;X;",
     SIG_TYPE_DETACHED,
     "a",
     false,
     {"<a Id=\"a\">", "<b Id=\"a1\">", "<c Id=\"a2\">"},
     {"#a", "#a1", "#a2"},
     Verifier::Xmlsec,
     "beta zero"},
    {"\"data\" as an explicit value",
     "0;X;1;X;2;X;",
     SIG_TYPE_DETACHED,
     "data",
     true,
     {"<a Id=\"data\">", "<b Id=\"data1\">", "<c Id=\"data2\">"},
     {"#data", "#data1", "#data2"},
     Verifier::Xmlsec,
     "gamma"},
    {"an existing Id is replaced",
     "1;1;X;",
     SIG_TYPE_DETACHED,
     "fresh;",
     false,
     {"<b1 Id=\"fresh\">"},
     {"#fresh"},
     Verifier::Xmlsec,
     "beta one"},
    {"text after the last ';' is ignored",
     "0;X;1;X",
     SIG_TYPE_DETACHED,
     nullptr,
     true,
     {"<a Id=\"data1\">", "<b>"},
     {"#data1"},
     Verifier::Xmlsec,
     "alpha"},
};

// The element names that carry a referenced Id, for xmlsec1's --id-attr.
std::vector<std::string> idElements(const SignCase& c) {
    std::vector<std::string> names;
    // Matches only when Id is the first attribute. A tag without one, such as that of b in the
    // last case, adds no name, since no reference points at it.
    const std::regex tag("<([A-Za-z0-9]+) Id=");
    for (const auto& t : c.tags) {
        std::smatch match;
        if (std::regex_search(t, match, tag)) {
            names.push_back(match[1]);
        }
    }
    return names;
}

class SignXmlTest : public SigningTest {
  protected:
    // Hides the base's SetUp, so the base is called first; the document is written again for each
    // test, and none sees another's changes.
    void SetUp() override {
        SigningTest::SetUp();
        document_ = scratch_.write("doc.xml", kDocument);
    }

    // Hides the base's function of the same name, so tests that sign another file must write
    // SigningTest::request. The path comes from a member and therefore stays valid as long as the
    // fixture.
    NOTAR_PROP request(const char* nodePaths, int type, const char* ids, bool hmac) const {
        NOTAR_PROP prop = SigningTest::request(document_.c_str(), type, nodePaths, hmac);
        prop.cURIId = ids;
        return prop;
    }

    // Verifies `xml` as it stands, then with one byte of `tampered` changed.
    void verifyWithTamperCheck(const std::string& xml, Verifier verifier, bool hmac,
                               const std::vector<std::string>& idElements,
                               const std::string& tampered) {
        // Checked first, because the failure expected below means nothing unless the unchanged
        // text verifies with the same arguments.
        const ProgramRun intact = verify(xml, verifier, hmac, idElements);
        EXPECT_EQ(intact.exitCode, 0) << intact.output << "\n" << xml;
        std::string changed = xml;
        const auto at = changed.find(">" + tampered + "<");
        ASSERT_NE(at, std::string::npos) << "no signed text " << tampered;
        // Position at is the closing bracket of the tag, so at + 1 is the first letter. Flipping
        // its lowest bit turns g into f and b into c, which keeps the XML well-formed; what fails
        // is the digest and not the parser.
        changed[at + 1] = static_cast<char>(changed[at + 1] ^ 0x01);
        EXPECT_NE(verify(changed, verifier, hmac, idElements, "changed.xml").exitCode, 0)
            << "a changed document verified:\n"
            << changed;
    }

    fs::path document_;
};

class SignCasesTest : public SignXmlTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(SignCasesTest, SignsAndVerifies) {
    const SignCase& c = GetParam();
    const EngineResult result = engine_.sign(request(c.nodePaths, c.type, c.ids, c.hmac));
    // The text and status are used as plain strings below, so the test must stop here if the
    // request failed.
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    ASSERT_NE(result.xml(), nullptr);
    ASSERT_NE(result.status(), nullptr);
    EXPECT_STREQ(result.status(), c.hmac ? "XXXX" : "11XX");
    const std::string xml = result.xml();

    for (const auto& tag : c.tags) {
        EXPECT_NE(xml.find(tag), std::string::npos) << tag << " in\n" << xml;
    }
    EXPECT_EQ(referenceUris(xml), c.references);
    // The key information is expected exactly when a certificate signed; a password must leave no
    // trace of it.
    EXPECT_EQ(xml.find("<ds:KeyInfo>") != std::string::npos, !c.hmac) << "KeyInfo by key kind";
    EXPECT_NE(xml.find(c.hmac ? "xmldsig#hmac-sha1" : "xmldsig#rsa-sha1"), std::string::npos);

    const bool enveloped = c.type == SIG_TYPE_ENVELOPED;
    // An enveloped signature lies inside what it signs, so its reference needs the transform that
    // takes the signature out before the digest. The other two types must have neither this
    // transform nor exclusive canonicalisation.
    EXPECT_EQ(xml.find("enveloped-signature") != std::string::npos, enveloped);
    EXPECT_EQ(xml.find("xml-exc-c14n") != std::string::npos, enveloped);
    if (c.type == SIG_TYPE_DETACHED) {
        // For a detached signature, a line feed goes in front of it and nothing stands between it
        // and the end of root.
        EXPECT_NE(xml.find("\n<ds:Signature xmlns:ds="), std::string::npos);
        EXPECT_NE(xml.find("</ds:Signature></root>"), std::string::npos) << "last child";
    } else if (c.type == SIG_TYPE_ENVELOPING) {
        EXPECT_NE(xml.find("?><ds:Signature xmlns:ds="), std::string::npos) << "the document";
        EXPECT_NE(xml.find("</Object></ds:Signature>"), std::string::npos) << "Object last";
    }
    verifyWithTamperCheck(xml, c.verifier, c.hmac, idElements(c), c.tampered);
    expectEngineVerifies(xml, c.hmac);
}

// Test names in GoogleTest may not hold spaces or punctuation, which the names in the table do, so
// caseName has to turn them into permitted ones.
INSTANTIATE_TEST_SUITE_P(Sign, SignCasesTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return caseName(row.param.name); });

TEST_F(SignXmlTest, EnvelopedDocumentElementGetsNoId) {
    const EngineResult result = engine_.sign(request("X;", SIG_TYPE_ENVELOPED, nullptr, false));
    ASSERT_EQ(result.error(), 1);
    const std::string xml = result.xml();
    EXPECT_EQ(xml.find("<root Id="), std::string::npos);
    // The reference is to the whole document, so root is left as it was. The signature follows c,
    // the last child, after one line feed.
    EXPECT_NE(xml.find("<c>gamma</c>\n<ds:Signature"), std::string::npos) << xml;
}

TEST_F(SignXmlTest, DetachedSignatureCountsAsLastChildDuringTheWalk) {
    // The document element has children 0 to 2, so step 3 reaches an element only if the signature
    // is already in place when the path is walked. Inserting it after the walk would turn this
    // request into a failure.
    const EngineResult result = engine_.sign(request("3;X;", SIG_TYPE_DETACHED, nullptr, true));
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    EXPECT_TRUE(
        std::regex_search(std::string(result.xml()), std::regex("<ds:Signature [^>]*Id=\"data1\"")))
        << result.xml();
}

TEST_F(SignXmlTest, RefusalsAndFailures) {
    struct Failure {
        const char* name;
        const char* nodePaths;
        int type;
        // Null means the fixture's own document.
        const char* file;
        int code;
        const char* status;
    };
    // A detached signature of the document element is refused because it would lie inside what it
    // signs. A path without "X;" selects nothing, and a group without its last ";" does not count.
    // Step 7 goes past the last child. The status shows how far the request came: XXXX means it
    // was refused before a certificate was examined, 11XX that it failed after that.
    const Failure kFailures[] = {
        {"detached document element", "X;", SIG_TYPE_DETACHED, nullptr, -45, "11XX"},
        {"nothing selected", "0;1;", SIG_TYPE_ENVELOPED, nullptr, -44, "XXXX"},
        {"only group without its final ';'", "0;X", SIG_TYPE_DETACHED, nullptr, -44, "XXXX"},
        {"path to no element", "7;X;", SIG_TYPE_DETACHED, nullptr, 0, "11XX"},
        {"missing document, after the picker", "0;X;", SIG_TYPE_DETACHED, "missing.xml", -7,
         "11XX"},
    };
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.name);
        // Kept in a variable of its own so that the pointer handed to the request stays valid
        // through the call to sign().
        const std::string file =
            f.file != nullptr ? (scratch_.path() / f.file).string() : document_.string();
        NOTAR_PROP prop = makeRequest(file.c_str(), f.type, f.nodePaths);
        const EngineResult result = engine_.sign(prop);
        EXPECT_EQ(result.error(), f.code);
        EXPECT_EQ(result.xml(), nullptr);
        ASSERT_NE(result.status(), nullptr);
        EXPECT_STREQ(result.status(), f.status);
    }
    const EngineResult missing =
        engine_.sign(makeRequest((scratch_.path() / "missing.xml").c_str(), 0, "0;X;"));
    EXPECT_NE(engine_.errorMessage().find("missing.xml"), std::string::npos)
        << engine_.errorMessage();
}

// An Id given to a selected element must not stand on another element already, as Id or as
// xml:id (an Id wherever it stands): the reference could then be made to point at either.
TEST_F(SignXmlTest, IdsAlreadyInTheDocumentAreNotGivenTwice) {
    const fs::path document = scratch_.write(
        "ids.xml", "<root><a xml:id=\"x\">alpha</a><b Id=\"data1\">beta</b><c>gamma</c></root>");
    struct Case {
        const char* name;
        const char* nodePaths;
        int type;
        const char* ids;
        int error;
        std::vector<std::string> idElements;  // for xmlsec1, which knows xml:id by itself
    };
    // An element may be given the value it already holds as xml:id. A generated value avoids one
    // in use: data1 stands on b, so c gets data2. A value asked for by the caller is not altered,
    // and gives -10 when another element has it, also in the copy made for an enveloping
    // signature.
    const Case kIdCases[] = {
        {"the element's own xml:id", "0;X;", SIG_TYPE_DETACHED, "x", 1, {}},
        {"a new value", "2;X;", SIG_TYPE_DETACHED, "z", 1, {"c"}},
        {"generated, passing over the value another element holds", "2;X;", SIG_TYPE_DETACHED,
         nullptr, 1, {"c"}},
        {"another element's xml:id", "2;X;", SIG_TYPE_DETACHED, "x", -10, {}},
        {"another element's Id", "2;X;", SIG_TYPE_DETACHED, "data1", -10, {}},
        {"another element's xml:id, enveloping", "0;2;X;", SIG_TYPE_ENVELOPING, "x", -10, {}},
    };
    for (const Case& c : kIdCases) {
        SCOPED_TRACE(c.name);
        // The base's version is named because the one in this class would sign doc.xml.
        NOTAR_PROP prop = SigningTest::request(document.c_str(), c.type, c.nodePaths, true);
        prop.cURIId = c.ids;
        const EngineResult result = engine_.sign(prop);
        ASSERT_EQ(result.error(), c.error) << engine_.errorMessage();
        if (c.error != 1) {
            EXPECT_EQ(result.xml(), nullptr);
            EXPECT_NE(engine_.errorMessage().find("stands on another element"), std::string::npos)
                << engine_.errorMessage();
            // A refused request has no text to verify.
            continue;
        }
        expectEngineVerifies(result.xml(), true);
        if (c.ids == nullptr) {
            EXPECT_NE(std::string(result.xml()).find("<c Id=\"data2\">"), std::string::npos);
        }
        // Verifying independently shows that the reference leads to the selected element although
        // other Ids stand in the document.
        const ProgramRun run = verify(result.xml(), Verifier::Xmlsec, true, c.idElements);
        EXPECT_EQ(run.exitCode, 0) << run.output << "\n" << result.xml();
    }
}

TEST_F(SignXmlTest, KeyFailures) {
    // An empty password is no password: the picker is asked, and cancels without a choice.
    unsetenv("NOTAR2_CERT");
    NOTAR_PROP prop = request("0;X;", SIG_TYPE_DETACHED, nullptr, false);
    prop.hmacPassword = "";
    {
        const EngineResult result = engine_.sign(prop);
        EXPECT_EQ(result.error(), -3);
        // No certificate was chosen, so the status has nothing to report yet.
        EXPECT_STREQ(result.status(), "XXXX");
    }
    // A certificate without its private key: checked, then refused.
    const TestCertificate keyless = hierarchy_.issue(named("Keyless"));
    store_.addToMy(keyless, "keyless", false);
    // The picker takes the certificate with this thumbprint, so the next request, made with the
    // same prop, gets as far as the private key.
    setenv("NOTAR2_CERT", keyless.thumbprintHex().c_str(), 1);
    const EngineResult result = engine_.sign(prop);
    EXPECT_EQ(result.error(), -4);
    // The certificate itself passes its checks; what is missing is the key, and only the error
    // code tells.
    EXPECT_STREQ(result.status(), "11XX");
    EXPECT_EQ(result.xml(), nullptr);

    // Signing is RSA-SHA1: a key of another kind is refused when its handle is taken.
    CertificateSpec spec = named("Elliptic");
    spec.ellipticKey = true;
    const TestCertificate elliptic = hierarchy_.issue(spec);
    store_.addToMy(elliptic, "elliptic");
    setenv("NOTAR2_CERT", elliptic.thumbprintHex().c_str(), 1);
    const EngineResult refused = engine_.sign(prop);
    // The code differs from the -4 of a missing key, so a caller can tell a key of the wrong kind
    // from none.
    EXPECT_EQ(refused.error(), -5);
    EXPECT_STREQ(refused.status(), "11XX");
}

TEST_F(SignXmlTest, ChainProblemStillSigns) {
    // An intermediate missing from the store: the chain is incomplete, the signature is made.
    fs::remove(store_.root() / "CA" / "intermediate.pem");
    const EngineResult result = engine_.sign(request("0;X;", SIG_TYPE_DETACHED, nullptr, false));
    // This code comes with a usable text, unlike the refusals above. A caller that takes a value
    // other than 1 as "no signature" would throw it away. The 0 in the second position of the
    // status marks the incomplete chain.
    EXPECT_EQ(result.error(), -22);
    EXPECT_STREQ(result.status(), "10XX");
    ASSERT_NE(result.xml(), nullptr);
    verifyWithTamperCheck(result.xml(), Verifier::Xmlsec, false, {"a"}, "alpha");
}

TEST_F(SignXmlTest, HostileDocumentsAreRefusedQuickly) {
    const fs::path secret = scratch_.write("secret.txt", "not for the signature");
    // Expanding the entity would put the content of a local file into the signed text. The entity
    // stands inside a, the element the request selects.
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE root [<!ENTITY leak SYSTEM \"file://" +
        secret.string() + "\">]>\n<root><a>&leak;</a></root>\n";
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    // Each entity repeats the one before it ten times, so lol9 stands for 10 to the power of 9
    // copies of "lol", about 3 GB from a file of well under a kilobyte of text per level.
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            laughs += "&lol" + std::to_string(i - 1) + ";";
        }
        laughs += "\">\n";
    }
    laughs += "]>\n<lolz><a>&lol9;</a></lolz>\n";

    // Any opening of the secret file shows here.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Added after the secret file was written, since the test's own opening of it would be
    // reported too, and before the first request.
    ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);

    // A million levels: stopped at the nesting limit instead of taking hours.
    std::string deep = "<r>";
    for (int i = 0; i < 1000000; ++i) {
        deep += "<a>";
    }
    deep += "</r>";

    for (const auto& [name, content] :
         {std::pair{"external.xml", external}, std::pair{"laughs.xml", laughs},
          std::pair{"deep.xml", deep}}) {
        SCOPED_TRACE(name);
        const fs::path file = scratch_.write(name, content);
        NOTAR_PROP prop = makeRequest(file.c_str(), SIG_TYPE_DETACHED, "0;X;");
        prop.hmacPassword = kPassword;
        const EngineResult result = engine_.sign(prop);
        // Refused at parsing, so the outcome is the same code as for a malformed document, and no
        // part of the text is handed back.
        EXPECT_EQ(result.error(), -7) << engine_.errorMessage();
        EXPECT_EQ(result.xml(), nullptr);
    }
    char events[4096];
    // A negative result means that no event was queued during the three requests. This catches an
    // opening of the file even if its content did not reach a result.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the secret file was opened";
    close(watch);
}

}  // namespace
}  // namespace notar2::test
