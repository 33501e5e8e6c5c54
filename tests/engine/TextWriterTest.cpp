// The document text writer of URL signatures, and the file URIs of detached file references.
#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <sstream>
#include <string>

#include "paths/FileContent.h"
#include "xml/NodeTextWriter.h"

namespace notar2 {
namespace {

// Checks the XML text writer and the file URI builder against exact expected strings. Xerces is
// started once for the fixture's tests; each one passes a literal document through rewrite(),
// which parses it to a DOM, writes the tree and returns the text gathered in a shared buffer. The
// URI cases are a plain table and need no parser.
class TextWriterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { xercesc::XMLPlatformUtils::Initialize(); }
    // Must come after the last parser is gone; rewrite() keeps its parser local, so none outlives
    // a test.
    static void TearDownTestSuite() { xercesc::XMLPlatformUtils::Terminate(); }

    // The writer's text for `xml`, parsed as the engine parses (entity references kept).
    static std::string rewrite(const std::string& xml) {
        xercesc::XercesDOMParser parser;
        parser.setDoNamespaces(true);
        // Without reference nodes `&e;` would come back as its value `x`.
        parser.setCreateEntityReferenceNodes(true);
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                         "test");
        parser.parse(input);
        // The buffer outlives a call, so text left from an earlier one would precede this result.
        sharedOutputStream().clear();
        StreamFormatTarget target;
        // The formatter starts with escaping off, so the escapes expected below depend on
        // writeNode choosing them for each kind of node.
        xercesc::XMLFormatter formatter("UTF-8", nullptr, &target, xercesc::XMLFormatter::NoEscapes,
                                        xercesc::XMLFormatter::UnRep_CharRef);
        std::ostringstream flushed;
        writeNode(flushed, parser.getDocument(), formatter);
        return sharedOutputStream();
    }
};

TEST_F(TextWriterTest, EscapesAttributesAndTextButNotCdata) {
    const std::string text = rewrite(
        "<?xml version=\"1.0\"?>"
        "<r a='say \"hi\" &amp; go'><t>1 &lt; 2</t><![CDATA[<raw & text>]]><e/></r>");
    // The attribute comes back in double quotes, so its inner quotes must turn into `&quot;`.
    EXPECT_EQ(text,
              "<r a=\"say &quot;hi&quot; &amp; go\"><t>1 &lt; 2</t><![CDATA[<raw & text>]]>"
              "<e/></r>\n");
}

TEST_F(TextWriterTest, WritesEveryKindOfNodeWithoutDeclaration) {
    const std::string text = rewrite(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE r [<!ENTITY e \"x\">]>\n"
        "<!-- note --><?pi some data?><?empty?><r>&e;\u00e9</r>");
    // Each top-level node ends with a newline, while nothing is added inside `r`.
    EXPECT_EQ(text,
              "<!DOCTYPE r[<!ENTITY e \"x\">]>\n<!-- note -->\n<?pi some data?>\n<?empty?>\n"
              "<r>&e;\u00e9</r>\n");
}

TEST(FileUriTest, NameAfterTheFirstColonWithForwardSlashes) {
    // `C:\data\report.pdf` loses `C:`, becomes `/data/report.pdf` and so gets three slashes;
    // `x:y:z` keeps its second colon.
    const struct {
        const char* name;
        const char* uri;
    } kCases[] = {
        {"/home/u/a.txt", "file:///home/u/a.txt"},
        {"C:\\data\\report.pdf", "file:///data/report.pdf"},
        {"docs\\a.txt", "file://docs/a.txt"},
        {"relative/name.txt", "file://relative/name.txt"},
        {"x:y:z", "file://y:z"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(fileUri(c.name), c.uri) << c.name;
    }
}

}  // namespace
}  // namespace notar2
