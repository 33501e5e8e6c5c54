// Verification of enveloping signatures whose carried text is decoded while the document is
// parsed, against the verification that keeps the text in the tree: each row changes the text
// of a signed file's Object (edge cases of Base64, character forms of XML, a large file) and
// verifies the document twice through the engine's export, once as it is and once with an
// empty comment inside the Object, which leaves the text the same and makes the engine keep
// it in the tree.  Both must give the same code, status and message, and the row's code.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "SigningTest.h"
#include "PatternBytes.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

// Every occurrence of `from` replaced.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class StreamedVerifyTest : public SigningTest {
  protected:
    // The signed document of `content`, split around the text of its Object.
    struct Signed {
        std::string head;  // up to the Object's start tag, included
        std::string text;
        std::string tail;  // from the Object's end tag
    };
    Signed signFile(const std::string& name, const std::string& content) {
        const fs::path file = scratch_.write(name, content);
        const EngineResult result =
            engine_.sign(request(file.c_str(), SIG_TYPE_ENVELOPING, nullptr, true));
        EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
        const std::string xml = result.xml() != nullptr ? result.xml() : "";
        const auto open = xml.find('>', xml.find("<Object ")) + 1;
        const auto close = xml.find("</Object>");
        return {xml.substr(0, open), xml.substr(open, close - open), xml.substr(close)};
    }

    struct Verdict {
        int error;
        std::string status;
        std::string message;
    };
    Verdict verifyText(const std::string& document) {
        const fs::path file = scratch_.write("case.xml", document);
        NOTAR_PROP prop = makeRequest(file.c_str(), 0);
        prop.hmacPassword = kPassword;
        const EngineResult result = engine_.verify(prop);
        return {result.error(), result.status() != nullptr ? result.status() : "",
                result.error() == 1 ? "" : engine_.errorMessage()};
    }

    // Verifies the document with `text` in the Object both ways and expects `error` from each.
    void expectBothWays(const Signed& signedFile, const std::string& text, int error) {
        const Verdict streamed = verifyText(signedFile.head + text + signedFile.tail);
        const Verdict kept = verifyText(signedFile.head + "<!---->" + text + signedFile.tail);
        EXPECT_EQ(streamed.error, kept.error);
        EXPECT_EQ(streamed.status, kept.status);
        EXPECT_EQ(streamed.message, kept.message);
        EXPECT_EQ(streamed.error, error) << streamed.message;
    }
};

TEST_F(StreamedVerifyTest, CarriedTextsGiveTheVerdictsOfTheTree) {
    // 3,000 bytes end without padding, 3,001 with "==" and 3,002 with "=".
    const Signed even = signFile("even.bin", patternBytes(3000, 1));
    const Signed padded = signFile("padded.bin", patternBytes(3001, 2));
    const Signed onePad = signFile("onepad.bin", patternBytes(3002, 3));
    using Change = std::function<std::string(const std::string&)>;
    const struct Case {
        const char* name;
        const Signed& signedFile;
        Change change;
        int error;
    } kCases[] = {
        {"as signed", even, [](const std::string& t) { return t; }, 1},
        {"as signed, padded", padded, [](const std::string& t) { return t; }, 1},
        {"as signed, one padding", onePad, [](const std::string& t) { return t; }, 1},
        {"lines joined", padded, [](const std::string& t) { return replacedAll(t, "\n", ""); }, 1},
        {"CR LF line ends", padded,
         [](const std::string& t) { return replacedAll(t, "\n", "\r\n"); }, 1},
        {"spaces, tabs and line-feed references between the lines", even,
         [](const std::string& t) { return replacedAll(t, "\n", " \t&#10;&#x9; \n "); }, 1},
        {"characters outside the alphabet are dropped", padded,
         [](const std::string& t) {
             return replacedAll(t, "\n", "*-!.&amp;&lt;\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n");
         },
         1},
        {"a character reference for a digit", even,
         [](const std::string& t) {
             char reference[16];
             std::snprintf(reference, sizeof reference, "&#x%X;", t[0]);
             return reference + t.substr(1);
         },
         1},
        {"CDATA section", padded, [](const std::string& t) { return "<![CDATA[" + t + "]]>"; }, 1},
        {"text and CDATA sections in turn", even,
         [](const std::string& t) {
             return t.substr(0, 1000) + "<![CDATA[" + t.substr(1000, 1000) + "]]>" + t.substr(2000);
         },
         1},
        {"text after the padding is not read", padded,
         [](const std::string& t) { return t + "QUJD====*"; }, 1},
        {"an incomplete group at the end is dropped", even,
         [](const std::string& t) { return t + "QUJ"; }, 1},
        {"a lone '=' at the end is dropped", even, [](const std::string& t) { return t + "="; }, 1},
        {"padding first in a group", even, [](const std::string& t) { return "====" + t; }, -10},
        {"padding second in a group", even, [](const std::string& t) { return "Q=" + t; }, -10},
        {"padding first in the last group", even, [](const std::string& t) { return t + "=QUJ"; },
         -10},
        // After five lines of 76 digits and their line feeds.
        {"padding in the middle ends the decoding", even,
         [](const std::string& t) { return t.substr(0, 385) + "QQ==" + t.substr(385); }, -12},
        {"missing padding drops the last byte", padded,
         [](const std::string& t) { return replacedAll(t, "=", ""); }, -12},
        {"a digit changed", even,
         [](const std::string& t) { return (t[0] == 'A' ? "B" : "A") + t.substr(1); }, -12},
        {"empty", even, [](const std::string&) { return std::string(); }, -12},
        {"white space only", even, [](const std::string&) { return std::string(" \n\t "); }, -12},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        expectBothWays(c.signedFile, c.change(c.signedFile.text), c.error);
    }
}

// Documents where something besides the signature's reference could read the text: the engine
// keeps the text in the tree, and the verdict is the tree's.
TEST_F(StreamedVerifyTest, TextsThatOthersCouldReadStayInTheTree) {
    const Signed signedFile = signFile("file.bin", patternBytes(5000, 4));
    const std::string& text = signedFile.text;
    const std::string document = signedFile.head + text + signedFile.tail;
    const std::string manifest =
        "<ds:Object><ds:Manifest><ds:Reference URI=\"#data1\"><ds:DigestMethod "
        "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><ds:DigestValue>AAAA"
        "</ds:DigestValue></ds:Reference></ds:Manifest></ds:Object>";
    const struct {
        const char* name;
        std::string document;
        int error;
    } kCases[] = {
        {"an element inside the Object",
         signedFile.head + text.substr(0, 77) + "<x>" + text.substr(77, 77) + "</x>" +
             text.substr(154) + signedFile.tail,
         1},
        {"a processing instruction inside the Object",
         signedFile.head + "<?x y?>" + text + signedFile.tail, 1},
        {"a DOCTYPE", replaced(document, "?>", "?><!DOCTYPE x>"), 1},
        {"another reference to the same Id",
         replaced(document, "</ds:Signature>", manifest + "</ds:Signature>"), 1},
        {"an Id that stands twice",
         replaced(document, "</ds:Signature>", "<Object Id=\"data1\"/></ds:Signature>"), -12},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Verdict verdict = verifyText(c.document);
        EXPECT_EQ(verdict.error, c.error) << verdict.message;
        EXPECT_EQ(verdict.status, c.error == 1 ? "XX1X" : "XX0X");
    }
}

// A file across many of the parser's and the decoder's pieces.
TEST_F(StreamedVerifyTest, LargeFile) {
    const Signed signedFile = signFile("large.bin", patternBytes((64 << 20) + 12345, 5));
    expectBothWays(signedFile, signedFile.text, 1);
}

}  // namespace
}  // namespace notar2::test
