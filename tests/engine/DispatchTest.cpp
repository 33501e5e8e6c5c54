// Which signing path `sign` hands a request to, and which requests it refuses.  The path a
// request reaches is read from the engine's trace, where each path announces itself.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "EngineLibrary.h"
#include "ScratchDir.h"

namespace notar2::test {
namespace {

// Sends each row of kCases through sign() in a newly loaded engine and compares the outcome with
// the expected trace line or refusal code. The rows are built by reaches() and refused(), each of
// which fills one of the two outcomes. The trace is read from Debug.txt in the scratch folder, and
// the part written by an earlier request is cut off first. These strings are compared byte for
// byte, so their uneven punctuation and the "\r\n" have to match the engine's.
constexpr const char* kUrlPath = "Entering SignURL.\r\n";
constexpr const char* kFilesPath = "Entering SignFiles.\r\n";
constexpr const char* kXmlPath = "Entering SignXMLFile().\r\n";
constexpr const char* kFilePath = "Entering SignFile()\r\n";
constexpr const char* kSignEntry = "Entering Sign()\r\n";

struct DispatchCase {
    // Shown when a case fails and also turned into the test's name by caseName().
    const char* description;
    const char* fileNames;
    const char* nodePaths;
    int32_t sigType;
    // Exactly one of the two is set: the path's trace line, or the refusal code.
    const char* path;
    std::optional<int> refusal;
};

// GoogleTest finds this overload by the argument's type and prints the description instead of the
// raw bytes of the struct.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.description; }

DispatchCase reaches(const char* description, const char* names, const char* nodes, int type,
                     const char* path) {
    return {description, names, nodes, type, path, std::nullopt};
}

DispatchCase refused(const char* description, const char* names, const char* nodes, int type,
                     int code) {
    return {description, names, nodes, type, nullptr, code};
}

// In these rows -44 answers a bad file name, -46 a signature type that the chosen path does not
// take, and -47 an .xml file without node paths when the type is not 0. With type 1, "doc.xml" and
// "0;X;" reach the XML path, the same name with null node paths gives -47, and "doc.XML" gives -46
// because the ending is matched with its letter case.
const DispatchCase kCases[] = {
    // parameter check
    refused("null file name", nullptr, nullptr, 0, -44),
    refused("doubled backslash before the file name", "C:\\docs\\\\file.txt", nullptr, 0, -44),
    refused("doubled backslash inside a URL", "http://host/a\\\\b.xml", nullptr, 0, -44),
    reaches("network path", "\\\\server\\share\\file.txt", nullptr, 0, kFilePath),
    reaches("network path with a second doubled backslash", "\\\\server\\share\\\\file.txt",
            nullptr, 2, kFilePath),
    reaches("empty name is a single file", "", nullptr, 0, kFilePath),
    // URLs
    reaches("http URL ending in .xml, detached", "http://example.test/doc.xml", "0;X;", 0,
            kUrlPath),
    refused("http URL, enveloped", "http://example.test/doc.xml", "0;X;", 1, -46),
    refused("http URL, enveloping", "http://example.test/page", nullptr, 2, -46),
    reaches("ftp URL holding ';'", "ftp://example.test/a;b", nullptr, 0, kUrlPath),
    refused("ftp URL, type 3", "ftp://example.test/a", nullptr, 3, -46),
    reaches("upper-case scheme is a file name", "HTTP://example.test/a.txt", nullptr, 0, kFilePath),
    reaches("https is a file name", "https://example.test/a.txt", nullptr, 2, kFilePath),
    refused("https is a file name, enveloped", "https://example.test/a.txt", nullptr, 1, -46),
    // several files
    reaches("two files, detached", "a.txt;b.txt", nullptr, 0, kFilesPath),
    reaches("two files, enveloping", "a.txt;b.txt", nullptr, 2, kFilesPath),
    refused("two files, enveloped", "a.txt;b.txt", nullptr, 1, -46),
    refused("two files, type -1", "a.txt;b.txt", nullptr, -1, -46),
    refused("list whose first name ends in .xml, enveloped", "a.xml;b.xml", "0;X;@0;X;@", 1, -46),
    reaches("list whose first name ends in .xml", "a.xml;b.txt", "0;X;@", 2, kFilesPath),
    reaches("leading ';' is no list", ";a.txt;b.txt", nullptr, 0, kFilePath),
    refused("leading ';' is no list, enveloped", ";a.txt;b.txt", nullptr, 1, -46),
    // XML documents with node paths
    reaches("xml with node paths, detached", "doc.xml", "0;X;", 0, kXmlPath),
    reaches("xml with node paths, enveloped", "doc.xml", "0;X;", 1, kXmlPath),
    reaches("xml with node paths, enveloping", "doc.xml", "0;X;", 2, kXmlPath),
    refused("xml with node paths, type 3", "doc.xml", "0;X;", 3, -46),
    refused("xml with node paths, type -1", "doc.xml", "0;X;", -1, -46),
    reaches("network path to xml, enveloped", "\\\\server\\share\\doc.xml", "1;0;X;", 1, kXmlPath),
    // XML files without node paths
    reaches("xml, empty node paths, detached", "doc.xml", "", 0, kFilePath),
    reaches("xml, null node paths, detached", "doc.xml", nullptr, 0, kFilePath),
    refused("xml, empty node paths, enveloping", "doc.xml", "", 2, -47),
    refused("xml, null node paths, enveloped", "doc.xml", nullptr, 1, -47),
    refused("xml, null node paths, type 5", "doc.xml", nullptr, 5, -47),
    // other single files
    refused("upper-case XML with node paths, enveloped", "doc.XML", "0;X;", 1, -46),
    reaches("upper-case XML with node paths, enveloping", "doc.XML", "0;X;", 2, kFilePath),
    reaches("text file, detached", "notes.txt", nullptr, 0, kFilePath),
    reaches("text file, enveloping", "notes.txt", nullptr, 2, kFilePath),
    refused("text file, enveloped", "notes.txt", nullptr, 1, -46),
    refused("text file, type 3", "notes.txt", nullptr, 3, -46),
};

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {
  protected:
    // The file has to exist before the test body loads the engine and makes its first request.
    void SetUp() override { scratch_.write("Notar2DEBUG", ""); }
    ScratchDir scratch_;
};

TEST_P(DispatchTest, RoutesOrRefuses) {
    const DispatchCase& c = GetParam();
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete()) << engine.loadError();

    // An earlier request leaves a message; a refusal must not touch it.
    {
        NOTAR_PROP earlier = makeRequest("earlier.txt", SIG_TYPE_ENVELOPING);
        earlier.hmacPassword = "password";
        engine.sign(earlier);
    }
    const std::string earlierMessage = engine.errorMessage();
    // If the earlier request left no message, the later check for an unchanged message would prove
    // nothing.
    ASSERT_FALSE(earlierMessage.empty());
    // Kept for its length: the second request adds to the same file, and substr() below drops
    // everything that was there before.
    const std::string traceBefore = scratch_.read("Debug.txt");

    NOTAR_PROP prop = makeRequest(c.fileNames, c.sigType, c.nodePaths);
    prop.cSigId = "any signature id";
    const EngineResult result = engine.sign(prop);
    const std::string trace = scratch_.read("Debug.txt").substr(traceBefore.size());

    ASSERT_EQ(trace.rfind(kSignEntry, 0), 0u) << trace;
    if (c.refusal) {
        EXPECT_EQ(result.error(), *c.refusal);
        EXPECT_EQ(result.xml(), nullptr);
        EXPECT_EQ(result.status(), nullptr);
        // Equality, not just a matching start: the refusal must come before any path has announced
        // itself.
        EXPECT_EQ(trace, kSignEntry) << "a refusal records nothing";
        EXPECT_EQ(engine.errorMessage(), earlierMessage);
    } else {
        // The path's line must follow the entry line directly, so passing through another path
        // first would fail.
        EXPECT_EQ(trace.find(kSignEntry + std::string(c.path)), 0u) << trace;
        ASSERT_NE(result.status(), nullptr);
        // Whether signing then succeeds is not checked, since the table is about routing; the
        // status merely has to be four characters long.
        EXPECT_EQ(std::string(result.status()).size(), 4u);
    }
}

std::string caseName(const ::testing::TestParamInfo<DispatchCase>& info) {
    std::string name;
    for (const char* p = info.param.description; *p != '\0'; ++p) {
        // Test names may hold only letters, digits and underscores, so "two files, type -1"
        // becomes "two_files__type__1". Names must be unique, so two descriptions may not differ
        // in punctuation alone.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sign, DispatchTest, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace notar2::test
