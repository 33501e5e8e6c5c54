// The nine code samples after each kind of operation, against golden texts.  After a
// deliberate change of a table, NOTAR2_UPDATE_GOLDEN=1 rewrites the texts for review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CodeSamples.h"
#include "ScratchDir.h"
#include "Verifiers.h"

namespace notar2::wizard {
namespace {

struct Variant {
    const char* name;
    const SampleVariant& sample;
};

// The names do more than label failures. They are part of the golden files' names, and the digest
// checks below tell the kinds of interface apart by "c-", "com-", "python-dll" and "python-com",
// so a new variant has to follow the same scheme.
const Variant kVariants[] = {
    {"c-vc6", kCppSample},
    {"c-bcb6", kBcbSample},
    {"c-delphi", kDelphiSample},
    {"com-vc6", kCppComSample},
    {"com-delphi", kDelphiComSample},
    {"com-jscript", kJScriptSample},
    {"com-vbscript", kVBScriptSample},
    {"python-dll", kPythonSample},
    {"python-com", kPythonComSample},
};

// The common starting point of the scenarios: a signing with the revocation check on and no digest
// set. Scenarios of another kind change the fields that differ.
SampleInputs certificate(int operation, const std::string& files, const std::string& paths,
                         int sigType, bool allXml) {
    SampleInputs in;
    in.lastOperation = operation;
    in.lastFileNames = files;
    in.lastNodePaths = paths;
    in.lastSigType = sigType;
    in.allXml = allXml;
    in.checkCrl = true;
    return in;
}

struct Scenario {
    const char* name;
    SampleInputs inputs;
};

// Several files are joined with ";", and their node paths then have one part for each file, ended
// by "@": "0;X;@1;X;@" belongs to a.xml and b.xml. Some paths hold a backslash so that the
// escaping of each language shows in the samples.
std::vector<Scenario> scenarios() {
    // checkCrl stays on here although no certificate is used, so the samples must leave the
    // revocation check out because of the password, not because the box is clear.
    SampleInputs hmac = certificate(kLastSingleFile, "/srv/notes.txt", "", 2, false);
    hmac.password = "typed secret";
    hmac.hmacChosen = true;
    SampleInputs url = certificate(kLastUrl, "http://127.0.0.1:8080/page.html", "", 0, false);
    url.signUrl = true;
    url.checkCrl = false;
    // The fields of the last signing are filled in on purpose. A verification sample must name
    // signed.xml and take nothing from old.xml, its node paths or its signature type.
    SampleInputs verification = certificate(kLastVerification, "/srv/old.xml", "0;X;", 1, true);
    verification.validateFile = "/srv/in\\box/signed.xml";
    verification.checkCrl = false;
    // Signings with a digest other than SHA-1.
    SampleInputs sha256 = certificate(kLastXmlDocument, "/srv/order.xml", "0;X;", 1, true);
    sha256.digest = "sha256";
    // The copy is taken after the password fields are set, so the two HMAC scenarios differ in the
    // digest alone.
    SampleInputs hmacSha512 = hmac;
    hmacSha512.digest = "sha512";
    return {
        {"xml-document",
         certificate(kLastXmlDocument, "/srv/in\\box/order.xml", "0;X;1;X;", 1, true)},
        {"hmac", hmac},
        {"single-xml-detached", certificate(kLastSingleFile, "/srv/order.xml", "", 0, true)},
        {"several-detached", certificate(kLastSeveralFiles, "/srv/a.txt;/srv/b.xml", "", 0, false)},
        {"several-enveloping",
         certificate(kLastSeveralFiles, "/srv/a.xml;/srv/b.xml", "0;X;@1;X;@", 2, true)},
        {"url", url},
        {"verification", verification},
        {"xml-document-sha256", sha256},
        {"hmac-sha512", hmacSha512},
    };
}

// Every line gets a newline, the last one too, so the golden files end with one.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(CodeSamplesTest, MatchGoldenTexts) {
    // Only the presence of the variable counts, so even an empty value or 0 turns rewriting on.
    const bool update = std::getenv("NOTAR2_UPDATE_GOLDEN") != nullptr;
    for (const Scenario& scenario : scenarios()) {
        for (const Variant& variant : kVariants) {
            // The HMAC scenario of the first variant, for example, is kept in c-vc6.hmac.txt.
            const std::string file =
                std::string(NOTAR2_GOLDEN_DIR) + "/" + variant.name + "." + scenario.name + ".txt";
            const std::string text = joined(generateSample(variant.sample, scenario.inputs));
            if (update) {
                // An updating run writes the texts and compares nothing; a second run without the
                // variable does the comparing. Binary mode here and in the reading below keeps
                // line ends the same on every platform.
                std::ofstream(file, std::ios::binary) << text;
                continue;
            }
            std::ifstream in(file, std::ios::binary);
            std::stringstream golden;
            golden << in.rdbuf();
            // A golden file that cannot be opened reads as empty text, so a new variant or
            // scenario fails here, with the path to look for, until its text is written.
            EXPECT_EQ(text, golden.str()) << file;
        }
    }
}

// The rules behind the goldens, stated once each over every variant.
TEST(CodeSamplesTest, FollowTheirConditions) {
    const auto all = scenarios();
    // A name that matches no scenario gives default inputs, not a failure, so the names used below
    // must be spelled as in scenarios().
    const auto find = [&](const char* name) {
        for (const Scenario& s : all) {
            if (std::string(s.name) == name) {
                return s.inputs;
            }
        }
        return SampleInputs();
    };
    // The piece has to lie within one line; text that a sample splits over two lines is not found.
    const auto contains = [](const std::vector<std::string>& lines, const std::string& piece) {
        for (const std::string& line : lines) {
            if (line.find(piece) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // A property set by the sample: prop.name in most, PutPropertyByName(L"name" in one, a
    // keyword argument of the Python package in one.
    const std::map<std::string, std::string> keywords = {{"xmlNodePaths", "node_paths"},
                                                         {"sigType", "sig_type"},
                                                         {"bShowDlg", "show_dialog"},
                                                         {"bCheckCRL", "check_crl"}};
    // The name must be a key of `keywords`, since at() throws for any other. For sigType the three
    // forms looked for are prop.sigType, L"sigType" and " sig_type=".
    const auto assigns = [&](const std::vector<std::string>& lines, const std::string& name) {
        return contains(lines, "prop." + name) || contains(lines, "L\"" + name + "\"") ||
               contains(lines, " " + keywords.at(name) + "=");
    };
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        const auto xml = generateSample(variant.sample, find("xml-document"));
        // A variant with an escape rule for file names must write the path's single backslash as
        // two, and one without must leave it as it is.
        const bool doubles = variant.sample.files != Escape::None;
        const std::string type = variant.sample.typePrefix;
        EXPECT_TRUE(contains(xml, doubles ? "/srv/in\\\\box/order.xml" : "/srv/in\\box/order.xml"));
        EXPECT_TRUE(assigns(xml, "xmlNodePaths") && contains(xml, "0;X;1;X;"));
        EXPECT_TRUE(contains(xml, type + "ENVELOPED"));
        EXPECT_TRUE(assigns(xml, "bShowDlg"));

        const auto hmac = generateSample(variant.sample, find("hmac"));
        // The inputs still have checkCrl set, so this shows that choosing a password overrides it.
        EXPECT_FALSE(assigns(hmac, "bShowDlg") || assigns(hmac, "bCheckCRL"));
        // The password that the user typed must not end up in code meant to be copied; a
        // placeholder stands in its place.
        EXPECT_FALSE(contains(hmac, "typed secret"));
        EXPECT_TRUE(contains(hmac, kPasswordPlaceholder));

        EXPECT_FALSE(
            assigns(generateSample(variant.sample, find("several-detached")), "xmlNodePaths"));
        EXPECT_TRUE(
            contains(generateSample(variant.sample, find("several-enveloping")), "0;X;@1;X;@"));
        const auto url = generateSample(variant.sample, find("url"));
        EXPECT_FALSE(assigns(url, "xmlNodePaths"));
        EXPECT_TRUE(contains(url, type + "DETACHED"));

        const auto verification = generateSample(variant.sample, find("verification"));
        // The inputs carry a signature type and node paths from the last signing, and neither may
        // show in a sample that only verifies.
        EXPECT_FALSE(assigns(verification, "sigType") || assigns(verification, "xmlNodePaths"));
        EXPECT_TRUE(
            contains(verification, doubles ? "in\\\\box/signed.xml" : "in\\box/signed.xml"));
        EXPECT_FALSE(contains(verification, "old.xml"));
    }
    // Only the C interface samples write the null node-path line, after one XML file signed
    // detached into a file of its own; one non-XML file gets neither line.
    SampleInputs single = find("single-xml-detached");
    EXPECT_TRUE(contains(generateSample(kCppSample, single), "prop.xmlNodePaths = NULL;"));
    EXPECT_TRUE(contains(generateSample(kDelphiSample, single), "prop.xmlNodePaths := nil;"));
    EXPECT_TRUE(contains(generateSample(kPythonSample, single), "node_paths=None,"));
    EXPECT_FALSE(assigns(generateSample(kPythonComSample, single), "xmlNodePaths"));
    // Only allXml changes between the checks above and those below, so it alone decides whether
    // the null line is written.
    single.allXml = false;
    EXPECT_FALSE(assigns(generateSample(kCppSample, single), "xmlNodePaths"));
    EXPECT_FALSE(assigns(generateSample(kPythonSample, single), "xmlNodePaths"));
    // A digest other than SHA-1 shows in every signing sample: signWithOptions for the C
    // interface, DigestAlgorithm for the automation objects, digest= for the Python package.
    // SHA-1 never shows, and a verification is the same whatever the last signing's digest.
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        const std::string name = variant.name;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for the prefix.
        const bool cInterface = name.rfind("c-", 0) == 0;
        for (const char* scenario : {"xml-document-sha256", "hmac-sha512"}) {
            const SampleInputs in = find(scenario);
            const auto lines = generateSample(variant.sample, in);
            // The samples' languages quote strings differently, so either kind of quote will do.
            EXPECT_TRUE(contains(lines, "\"" + in.digest + "\"") ||
                        contains(lines, "'" + in.digest + "'"));
            // Comparing two truth values checks both directions: the C interface samples must have
            // the call, and the others must not.
            EXPECT_EQ(contains(lines, "signWithOptions"), cInterface);
            EXPECT_EQ(contains(lines, "options.cbSize"), cInterface);
            // The closing quote is part of the piece, so 'signWithOptions' does not count as
            // 'sign'. The plain function must be gone once a digest is named.
            EXPECT_FALSE(contains(lines, "'sign'") || contains(lines, "\"sign\")"));
            EXPECT_EQ(contains(lines, "DigestAlgorithm"),
                      name.rfind("com-", 0) == 0 || name == "python-com");
            EXPECT_EQ(contains(lines, " digest=\""), name == "python-dll");
        }
        for (const Scenario& scenario : all) {
            // An empty digest stands for SHA-1 here, and the scenarios that name another one were
            // checked above.
            if (!scenario.inputs.digest.empty()) {
                continue;
            }
            const auto lines = generateSample(variant.sample, scenario.inputs);
            // The search is case-sensitive, hence the several spellings. It runs over the whole
            // sample, so a scenario without a digest must not use a path or password that contains
            // one of these pieces, as /srv/share would.
            for (const char* piece : {"sha", "Digest", "digest", "Options", "OPTIONS"}) {
                EXPECT_FALSE(contains(lines, piece)) << scenario.name << ": " << piece;
            }
            SampleInputs afterSha256 = scenario.inputs;
            afterSha256.digest = "sha256";
            if (scenario.inputs.lastOperation == kLastVerification) {
                // Setting a digest on the verification inputs must not change a single line.
                EXPECT_EQ(generateSample(variant.sample, afterSha256), lines);
            }
        }
    }
    // The C interface Delphi sample writes False whatever the check box says.
    EXPECT_TRUE(contains(generateSample(kDelphiSample, find("xml-document")),
                         "prop.bCheckCRL    := False;"));
}

std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // char may be signed. Without the cast a byte such as 0xc3 would be negative and index
        // outside the digits; with it the byte gives "c3".
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

// Python reads every Python sample, and the string it reads from the file-name literal is the
// file name itself, whatever the name holds.
TEST(CodeSamplesTest, PythonSamplesAreProgramsThatNameTheFile) {
    const notar2::test::ScratchDir scratch;
    std::vector<Scenario> cases = scenarios();
    // Quotes of both kinds, a backslash, a line break, a tab, control characters and a two-byte
    // UTF-8 letter: each could end or alter a string literal if it were written as it stands.
    cases.push_back({"awkward-name",
                     certificate(kLastSingleFile, "/srv/say \"hi\" \\ 'x'\n\t\x01\x7f\xc3\xa9.txt",
                                 "", 2, false)});
    // Each file's name, then its string constants in hexadecimal.
    const char* const lister = R"(
import ast, sys
for name in sys.argv[1:]:
    with open(name, encoding="utf-8") as source:
        tree = ast.parse(source.read(), name)
    texts = {node.value.encode().hex() for node in ast.walk(tree)
             if isinstance(node, ast.Constant) and isinstance(node.value, str)}
    print(name, *sorted(texts))
)";
    // Three entries come before the sample names, so sample i is argv[3 + i], which the reading
    // loop below relies on. Python's own sys.argv[1:] starts at the first sample.
    std::vector<std::string> argv = {"python3", "-c", lister};
    std::vector<std::string> expected;  // the file name in hexadecimal, per sample
    for (const SampleVariant* variant : {&kPythonSample, &kPythonComSample}) {
        for (const Scenario& scenario : cases) {
            const std::string name =
                std::string(variant == &kPythonSample ? "dll." : "com.") + scenario.name + ".py";
            scratch.write(name, joined(generateSample(*variant, scenario.inputs)));
            argv.push_back(name);
            const SampleInputs& in = scenario.inputs;
            // A verification sample names the file to verify. The others must hold lastFileNames
            // as one constant, even when it lists several files joined with ";".
            expected.push_back(
                hex(in.lastOperation == kLastVerification ? in.validateFile : in.lastFileNames));
        }
    }
    const notar2::test::ProgramRun listed = notar2::test::runProgram(argv);
    // A sample that is not valid Python makes ast.parse raise, which ends the script with a
    // non-zero code and its message in the output.
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    std::istringstream lines(listed.output);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& name = argv[3 + i];
        std::string line;
        // The script prints one line per sample in the order of its arguments. Hexadecimal keeps
        // it so, since a line break inside a file name cannot split a line.
        ASSERT_TRUE(std::getline(lines, line)) << listed.output;
        ASSERT_EQ(line.rfind(name + " ", 0), 0U) << line;
        // The spaces on both sides make the match cover a whole constant, so a file name that is
        // only part of a longer string does not count. The space added to the line lets its last
        // constant match too.
        EXPECT_NE((line + " ").find(" " + expected[i] + " "), std::string::npos)
            << name << " does not name the file\n"
            << line;
    }
}

// The file name and the node paths themselves look like placeholders. Replacing one placeholder
// after another over the whole text would turn {PATHS} in the file name into the node paths; here
// both must come out as given.
TEST(CodeSamplesTest, PlaceholdersAreReplacedOnce) {
    SampleInputs in = certificate(kLastXmlDocument, "/srv/{PATHS}.xml", "{TYPE}", 7, true);
    const auto lines = generateSample(kJScriptSample, in);
    EXPECT_NE(joined(lines).find(R"(prop.cFileNames   = "/srv/{PATHS}.xml";)"), std::string::npos);
    EXPECT_NE(joined(lines).find(R"(prop.xmlNodePaths = "{TYPE}";)"), std::string::npos);
    // Signature type 7 is none that the sample has a name for, and it leaves the value empty.
    EXPECT_NE(joined(lines).find("prop.sigType      = ;"), std::string::npos);
}

}  // namespace
}  // namespace notar2::wizard
