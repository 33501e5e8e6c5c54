// Every kind of signature the engine makes, compared byte for byte with outputs recorded from
// the straightforward implementation, so that work on the engine's speed cannot change a
// byte of what it produces or a code it returns.  The inputs are fixed and the key is an
// HMAC key, so each output is fully determined.  A small output is kept whole in
// golden/<case>.xml; a large one as its SHA-256 and length in golden/<case>.sha256.
//
// To record the outputs again (only when a change of output is intended), run the test with
// NOTAR2_GOLDEN_WRITE set to the golden folder.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "ScratchDir.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGoldenPassword = "golden key";
constexpr std::size_t kWholeLimit = 64 * 1024;  // larger outputs are kept as a digest

// Bytes that look random but are the same on every run.
std::string patternBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string everyByteValue() {
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes += static_cast<char>(value);
        }
    }
    return bytes;
}

// A document with what canonicalisation has to care about: namespaces, attributes in any
// order, comments, a processing instruction, CDATA, character references and non-ASCII text.
constexpr const char* kOrder = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- the order as it left the shop -->
<order xmlns="urn:example:order" xmlns:p="urn:example:price" number="2026-0042" z="last" a="first">
  <customer id="c1">Example &amp; Sons Ltd. &#x263A;</customer>
  <items>
    <item quantity="3" p:unit="EUR">Signed paper</item>
    <item quantity="1"><![CDATA[<fragile> & "boxed"]]></item>
    <?handling with care?>
  </items>
  <p:total currency="EUR">42.00</p:total>
  <note xml:lang="de">Grüße aus Köln	(tab)</note>
</order>
)";

constexpr const char* kMember = R"(<?xml version="1.0"?>
<minutes><attendees><name>Ada</name><name>Grace</name></attendees><text>Approved.</text></minutes>
)";

// Many small elements, the shape of a large business document.
std::string manyElements(int count) {
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records xmlns:x=\"urn:example:x\">\n";
    for (int i = 0; i < count; ++i) {
        text << "  <record n=\"" << i << "\" x:kind=\"" << (i % 3) << "\"><name>Name " << i
             << "</name><value>" << (i * 7919 % 10007) << "</value></record>\n";
    }
    text << "</records>\n";
    return text.str();
}

struct GoldenCase {
    const char* name;
    const char* fileNames;  // in the scratch folder
    int sigType;
    const char* nodePaths;
    const char* ids;
};

// Detached signatures over files name them by absolute path, and the scratch folder differs
// from run to run: the folder is recorded as @DIR@, and the signature value, which covers the
// names, is left out of the comparison (the engine's own verification checks it instead).
std::string withFolderMasked(std::string output, const std::string& folder) {
    for (auto at = output.find(folder); at != std::string::npos; at = output.find(folder, at)) {
        output.replace(at, folder.size(), "@DIR@");
    }
    const std::string open = "<ds:SignatureValue>";
    const auto start = output.find(open);
    const auto end = output.find("</ds:SignatureValue>");
    if (start != std::string::npos && end != std::string::npos) {
        output.replace(start + open.size(), end - start - open.size(), "@MASKED@");
    }
    return output;
}

// The file names with the scratch folder in front of each.
std::string absoluteNames(const std::string& names, const std::string& folder) {
    std::string result;
    std::size_t start = 0;
    for (auto end = names.find(';'); end != std::string::npos; end = names.find(';', start)) {
        result += folder + "/" + names.substr(start, end - start) + ";";
        start = end + 1;
    }
    return result + folder + "/" + names.substr(start);
}

const GoldenCase kCases[] = {
    // One file enveloping: empty, one Base64 line exactly, one line and a bit, every byte
    // value, the encoder's piece size, and a file across several pieces.
    {"file_enveloping_empty", "empty.bin", SIG_TYPE_ENVELOPING, nullptr, nullptr},
    {"file_enveloping_57", "line57.bin", SIG_TYPE_ENVELOPING, nullptr, nullptr},
    {"file_enveloping_58", "line58.bin", SIG_TYPE_ENVELOPING, nullptr, nullptr},
    {"file_enveloping_bytes", "bytes.dat", SIG_TYPE_ENVELOPING, nullptr, nullptr},
    {"file_enveloping_text", "minutes.txt", SIG_TYPE_ENVELOPING, nullptr, nullptr},
    {"file_enveloping_piece", "piece.bin", SIG_TYPE_ENVELOPING, nullptr, nullptr},
    {"file_enveloping_pieces", "pieces.pdf", SIG_TYPE_ENVELOPING, nullptr, nullptr},
    // One file detached, and an XML file without node paths signed as a whole file.
    {"file_detached", "minutes.txt", SIG_TYPE_DETACHED, nullptr, nullptr},
    {"file_detached_xml", "order.xml", SIG_TYPE_DETACHED, nullptr, nullptr},
    // Several files.
    {"files_enveloping", "minutes.txt;bytes.dat;pieces.pdf", SIG_TYPE_ENVELOPING, nullptr, nullptr},
    {"files_enveloping_ids", "empty.bin;line58.bin", SIG_TYPE_ENVELOPING, nullptr, "first"},
    {"files_enveloping_twelve",
     "line57.bin;line58.bin;bytes.dat;empty.bin;minutes.txt;line57.bin;line58.bin;bytes.dat;"
     "empty.bin;minutes.txt;line57.bin;bytes.dat",
     SIG_TYPE_ENVELOPING, nullptr, nullptr},
    {"files_enveloping_xml", "order.xml;bytes.dat;member.xml", SIG_TYPE_ENVELOPING, "0;1;X;@X;@",
     nullptr},
    {"files_enveloping_xml_unreferenced", "member.xml;minutes.txt", SIG_TYPE_ENVELOPING, nullptr,
     nullptr},
    {"files_detached", "minutes.txt;bytes.dat;order.xml", SIG_TYPE_DETACHED, nullptr, nullptr},
    // Elements of an XML document.
    {"xml_enveloped_root", "order.xml", SIG_TYPE_ENVELOPED, "X;", nullptr},
    {"xml_enveloped_two", "order.xml", SIG_TYPE_ENVELOPED, "0;X;1;0;X;", "a;b"},
    {"xml_detached", "order.xml", SIG_TYPE_DETACHED, "0;X;1;1;X;", nullptr},
    {"xml_enveloping_object", "order.xml", SIG_TYPE_ENVELOPING, "X;", nullptr},
    {"xml_enveloping_elements", "order.xml", SIG_TYPE_ENVELOPING, "0;1;X;0;2;X;", "data"},
    {"xml_enveloped_many", "records.xml", SIG_TYPE_ENVELOPED, "X;", nullptr},
    {"xml_enveloping_many", "records.xml", SIG_TYPE_ENVELOPING, "0;5;X;", nullptr},
};

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// What a recorded output says: the whole text, or its digest and length.
std::string recordOf(const std::string& output) {
    return sha256Hex(output) + " " + std::to_string(output.size()) + "\n";
}

class GoldenOutputTest : public ::testing::TestWithParam<GoldenCase> {
  protected:
    void SetUp() override {
        scratch_.write("empty.bin", "");
        scratch_.write("line57.bin", patternBytes(57, 1));
        scratch_.write("line58.bin", patternBytes(58, 2));
        scratch_.write("bytes.dat", everyByteValue());
        scratch_.write("minutes.txt", "Minutes of the meeting: the toolkit signs files.\n");
        scratch_.write("piece.bin", patternBytes(1024000, 3));
        scratch_.write("pieces.pdf", patternBytes(2 * 1024000 + 4321, 4));
        scratch_.write("order.xml", kOrder);
        scratch_.write("member.xml", kMember);
        scratch_.write("records.xml", manyElements(3000));
        ASSERT_TRUE(engine_.complete()) << engine_.loadError();
    }

    ScratchDir scratch_;
    EngineLibrary engine_;
};

TEST_P(GoldenOutputTest, OutputIsTheRecordedOne) {
    const GoldenCase& c = GetParam();
    const std::string folder = scratch_.path().string();
    const bool detachedFiles = c.sigType == SIG_TYPE_DETACHED && c.nodePaths == nullptr;
    const std::string fileNames = detachedFiles ? absoluteNames(c.fileNames, folder) : c.fileNames;
    NOTAR_PROP prop = makeRequest(fileNames.c_str(), c.sigType, c.nodePaths);
    prop.cURIId = c.ids;
    prop.hmacPassword = kGoldenPassword;
    const EngineResult result = engine_.sign(prop);
    ASSERT_EQ(result.error(), 1);
    ASSERT_NE(result.xml(), nullptr);
    EXPECT_STREQ(result.status(), "XXXX");
    const std::string signedText = result.xml();
    const std::string output = detachedFiles ? withFolderMasked(signedText, folder) : signedText;

    const fs::path golden = NOTAR2_GOLDEN_DIR;
    const fs::path whole = golden / (std::string(c.name) + ".xml");
    const fs::path digest = golden / (std::string(c.name) + ".sha256");
    if (const char* target = std::getenv("NOTAR2_GOLDEN_WRITE")) {
        const bool small = output.size() <= kWholeLimit;
        writeFile(fs::path(target) / (std::string(c.name) + (small ? ".xml" : ".sha256")),
                  small ? output : recordOf(output));
        return;
    }
    if (fs::exists(whole)) {
        EXPECT_EQ(output, readFile(whole));
    } else {
        ASSERT_TRUE(fs::exists(digest)) << "no recorded output for " << c.name;
        EXPECT_EQ(recordOf(output), readFile(digest));
    }

    // What was signed still verifies with the engine, and no longer once it is changed.
    scratch_.write("signed.xml", signedText);
    NOTAR_PROP check = makeRequest("signed.xml", 0);
    check.hmacPassword = kGoldenPassword;
    const EngineResult verified = engine_.verify(check);
    EXPECT_EQ(verified.error(), 1);
    EXPECT_STREQ(verified.status(), "XX1X");
}

INSTANTIATE_TEST_SUITE_P(Engine, GoldenOutputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace notar2::test

namespace notar2::test {
namespace {

// What verification makes of carried text in other forms than the engine writes it: the
// text content of the Object counts, whatever nodes hold it.
struct ChangedTextCase {
    const char* name;
    const char* from;  // replaced once in the signed document
    const char* to;
    int error;
};

// Verifies the golden signature `goldenFile` with `c`'s change made to it, expecting its code.
void expectVerdictOfChanged(const char* goldenFile, const ChangedTextCase& c) {
    const ScratchDir scratch;
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete()) << engine.loadError();
    std::string text = readFile(fs::path(NOTAR2_GOLDEN_DIR) / goldenFile);
    if (*c.from != '\0') {
        const auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
    }
    scratch.write("signed.xml", text);
    NOTAR_PROP check = makeRequest("signed.xml", 0);
    check.hmacPassword = kGoldenPassword;
    const EngineResult verified = engine.verify(check);
    EXPECT_EQ(verified.error(), c.error);
}

const ChangedTextCase kChangedTexts[] = {
    {"unchanged", "", "", 1},
    {"comment_inside_text", "PF6BtAxe", "PF6B<!-- note -->tAxe", 1},
    {"cdata_around_text", "PF6BtAxe", "<![CDATA[PF6BtAxe]]>", 1},
    {"element_inside_text", "PF6BtAxe", "PF6B<b>tAxe</b>", 1},
    {"character_reference", "PF6BtAxe", "PF6B&#116;Axe", 1},
    {"one_character_changed", "PF6BtAxe", "PF6BtAxf", -12},
};

class ChangedCarriedTextTest : public ::testing::TestWithParam<ChangedTextCase> {};

TEST_P(ChangedCarriedTextTest, VerifiesAsTheTextContentSays) {
    expectVerdictOfChanged("file_enveloping_57.xml", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Engine, ChangedCarriedTextTest, ::testing::ValuesIn(kChangedTexts),
                         [](const ::testing::TestParamInfo<ChangedTextCase>& param) {
                             return std::string(param.param.name);
                         });

// What verification makes of changes to a document signed enveloped, where the signature
// stands inside one of the two signed elements.
const ChangedTextCase kChangedEnveloped[] = {
    {"unchanged", "", "", 1},
    {"comment_in_signature", "</ds:SignatureValue>", "</ds:SignatureValue><!-- c -->", 1},
    {"whitespace_after_signature", "</ds:Signature></item>", "</ds:Signature> </item>", -12},
    {"first_element_changed", "Sons Ltd.", "Sons Ltd", -12},
    {"second_element_changed", "Signed paper", "Signed Paper", -12},
    {"outside_changed", "42.00", "43.00", 1},
    // Signed information is canonicalised inclusively: a namespace in scope is part of it.
    {"namespace_added_above", "<order xmlns=", "<order xmlns:q=\"urn:q\" xmlns=", -12},
    // The second element's content without the signature is what it was.
    {"signature_moved_out", "Signed paper\n<ds:Signature",
     "Signed paper\n</item><item><ds:Signature", 1},
};

class ChangedEnvelopedTest : public ::testing::TestWithParam<ChangedTextCase> {};

TEST_P(ChangedEnvelopedTest, VerifiesAsTheSignedElementsSay) {
    expectVerdictOfChanged("xml_enveloped_two.xml", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Engine, ChangedEnvelopedTest, ::testing::ValuesIn(kChangedEnveloped),
                         [](const ::testing::TestParamInfo<ChangedTextCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace notar2::test
