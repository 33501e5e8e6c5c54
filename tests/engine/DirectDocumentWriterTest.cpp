// The engine's own document writer against the DOM writer: the same bytes for generated
// documents with namespaces, escapes, non-ASCII text, comments and instructions, and the DOM
// writer's text wherever the own writer declines.
#include <gtest/gtest.h>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <random>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "xml/DirectDocumentWriter.h"
#include "xml/DocumentWriter.h"
#include "xml/SafeParser.h"

namespace notar2 {
namespace {

// Checks that writeDocumentDirectly either produces exactly the bytes of serializeDocument or
// returns false, and that writeDocumentText gives the DOM writer's text in both cases.
// DocumentMaker builds random XML from a fixed seed, the fixture parses it, and StringSink
// collects what the direct writer emits. Handmade documents then cover what the direct writer must
// decline, including nodes added through the DOM after parsing. Parsed documents belong to the
// fixture's parser, so the tests never release them.
class StringSink final : public TextSink {
  public:
    // Makes room behind the committed bytes and returns its start. The pointer holds only until
    // the next reserve(), because resize may move the text. With 10 bytes committed, reserve(100)
    // makes the text 110 long, and commit(30) then cuts it to 40.
    char* reserve(std::size_t count) override {
        text.resize(length_ + count);
        return text.data() + length_;
    }
    // `count` must not exceed what was reserved; a larger value would make resize append zero
    // bytes.
    void commit(std::size_t count) override {
        length_ += count;
        text.resize(length_);
    }
    std::string text;

  private:
    // Bytes committed so far; between reserve() and commit() `text` is longer than this.
    std::size_t length_ = 0;
};

// Random documents of the kinds the engine signs and verifies.
class DocumentMaker {
  public:
    // A seed always gives the same generator sequence, but the distributions may differ between
    // standard libraries, so the documents repeat only with the same library.
    explicit DocumentMaker(unsigned seed) : random_(seed) {}

    std::string make() {
        std::string text;
        const char* kDeclarations[] = {
            "",
            "<?xml version=\"1.0\"?>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
            "<?xml version=\"1.0\" standalone=\"no\"?>\n",
        };
        text += pick(kDeclarations);
        if (chance(3)) {
            text += chance(2) ? "<!-- before \xc3\xa9 -->" : "<?top level data?>";
        }
        std::vector<std::string> prefixes;
        // Exactly one root element, with no prefix in scope yet; the optional comments and
        // instructions around it are allowed by XML.
        element(text, 0, prefixes, false);
        if (chance(4)) {
            text += chance(2) ? "<!--after-->" : "<?end?>";
        }
        return text;
    }

  private:
    template <std::size_t N>
    const char* pick(const char* const (&choices)[N]) {
        // Both bounds of the distribution are inclusive, hence N - 1.
        return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
    }
    // True once in `oneIn` calls on average: chance(4) holds for about a quarter of them.
    bool chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(random_) == 1; }

    // Joins up to five pieces that are already in XML source form. Bare tabs and line ends stand
    // beside their character references because a parser turns the bare ones into spaces in
    // attributes but keeps the referenced ones.
    std::string value(bool attribute) {
        const char* kPieces[] = {"plain",
                                 "&amp;",
                                 "&lt;",
                                 "&gt;",
                                 "&quot;",
                                 "'",
                                 "&#9;",
                                 "&#10;",
                                 "&#13;",
                                 " ",
                                 "\t",
                                 "\n",
                                 "\xc3\xa9",
                                 "\xf0\x9f\x98\x80",
                                 "\xe2\x80\xa8",
                                 "\xc2\x85",
                                 "&#x7f;",
                                 "]]&gt;",
                                 "-",
                                 "?>",
                                 "a\"b"};
        std::string text;
        for (int n = std::uniform_int_distribution<int>(0, 5)(random_); n > 0; --n) {
            std::string piece = pick(kPieces);
            // Attribute values are written between double quotes, so a bare quote would end the
            // value early; in element text it is allowed.
            if (attribute && piece == "a\"b") {
                piece = "a&quot;b";
            }
            text += piece;
        }
        return text;
    }

    // `prefixes` is passed by value: a prefix declared here is visible to the element's
    // descendants but not to its later siblings, just as XML scopes it.
    void element(std::string& text, int depth, std::vector<std::string> prefixes,
                 bool defaultInScope) {
        std::string attributes;
        if (chance(4)) {
            // Numbered by the prefixes in scope, so p0 is followed by p1 and a new prefix never
            // hides one from an outer element.
            const std::string prefix = "p" + std::to_string(prefixes.size());
            attributes += " xmlns:" + prefix + "=\"urn:" + prefix + "\"";
            prefixes.push_back(prefix);
        }
        if (chance(6)) {
            attributes += chance(3) ? " xmlns=\"\"" : " xmlns=\"urn:default\"";
            defaultInScope = true;
        }
        // Chosen after the declarations, so an element may use a prefix that it declares itself.
        const std::string name =
            (!prefixes.empty() && chance(2) ? prefixes[random_() % prefixes.size()] + ":" : "") +
            "e" + std::to_string(random_() % 4);
        // The counter is part of the name, which keeps the names distinct; a repeated attribute
        // would make the document ill-formed.
        for (int i = std::uniform_int_distribution<int>(0, 3)(random_); i > 0; --i) {
            attributes += " a" + std::to_string(i) + "=\"" + value(true) + "\"";
        }
        if (!prefixes.empty() && chance(3)) {
            attributes += " " + prefixes.back() + ":q=\"" + value(true) + "\"";
        }
        if (chance(8)) {
            // The xml prefix is bound by the standard and needs no declaration.
            attributes += " xml:lang=\"en\"";
        }
        text += "<" + name + attributes;
        // Ends the recursion: the root has depth 0, so an element at depth 5 is always empty.
        if (depth > 4 || chance(5)) {
            // Both spellings parse to the same empty element, so the writers cannot tell them
            // apart and must agree on one form.
            text += chance(2) ? "/>" : "></" + name + ">";
            return;
        }
        text += ">";
        for (int n = std::uniform_int_distribution<int>(0, 4)(random_); n > 0; --n) {
            // Two of the five values lead to a child element, so nesting is more frequent than any
            // other content.
            switch (random_() % 5) {
                case 0:
                case 1:
                    element(text, depth + 1, prefixes, defaultInScope);
                    break;
                case 2:
                    text += value(false);
                    break;
                case 3:
                    text += chance(2) ? "<!-- note \xc3\xa9\n-->" : "<!---->";
                    break;
                default:
                    text += chance(2) ? "<?pi some data?>" : "<?pi?>";
                    break;
            }
        }
        text += "</" + name + ">";
    }

    std::mt19937 random_;
};

class DirectDocumentWriterTest : public ::testing::Test {
  protected:
    // Runs before the first fixture object, whose SafeParser member needs Xerces to be
    // initialised; the matching Terminate follows after the last one is gone.
    static void SetUpTestSuite() { xercesc::XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { xercesc::XMLPlatformUtils::Terminate(); }

    // Parsed as the engine parses; null when the text is not well-formed.
    xercesc::DOMDocument* parse(const std::string& text) {
        // The input source reads the caller's bytes without owning them, so `text` must live until
        // parse() returns.
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                         "test");
        parser_.parser().parse(input);
        return parser_.parser().getErrorCount() == 0 ? parser_.parser().getDocument() : nullptr;
    }

    static std::string written(const xercesc::DOMDocument* document) {
        const DocumentText text = writeDocumentText(document, 0);
        return std::string(text.block.get(), text.length);
    }

    test::ScratchDir scratch_;
    SafeParser parser_;
};

TEST_F(DirectDocumentWriterTest, GeneratedDocumentsAreWrittenAsTheDomWriterWritesThem) {
    DocumentMaker maker(20261215);
    int parsed = 0;
    int direct = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = maker.make();
        const xercesc::DOMDocument* document = parse(text);
        if (document == nullptr) {
            continue;
        }
        ++parsed;
        SCOPED_TRACE(text);
        const std::string expected = serializeDocument(document);
        StringSink sink;
        // Declining is allowed here and the sink is then ignored; the comparison after this block
        // still covers the text that is finally used.
        if (writeDocumentDirectly(document, sink)) {
            ++direct;
            ASSERT_EQ(sink.text, expected);
        }
        ASSERT_EQ(written(document), expected);
    }
    // The maker writes well-formed documents, most of them for the own writer.
    EXPECT_EQ(parsed, 3000);
    // Without this bound the test would also pass for a writer that declines every document.
    EXPECT_GT(direct, 1500);
}

TEST_F(DirectDocumentWriterTest, LeavesTheRestToTheDomWriter) {
    const struct {
        const char* name;
        const char* text;
    } kCases[] = {
        {"document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"},
        {"CDATA section", "<r><![CDATA[a < b]]></r>"},
        {"version 1.1", "<?xml version=\"1.1\"?><r>\xc2\x85</r>"},
        {"empty default above an element without namespace",
         "<r xmlns=\"urn:a\"><s xmlns=\"\"><t/></s></r>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const xercesc::DOMDocument* document = parse(c.text);
        ASSERT_NE(document, nullptr);
        StringSink sink;
        // Declining is the expected result here; the next line checks that the caller still gets
        // the DOM writer's text.
        EXPECT_FALSE(writeDocumentDirectly(document, sink));
        EXPECT_EQ(written(document), serializeDocument(document));
    }
}

TEST_F(DirectDocumentWriterTest, ElementsMadeWithoutTheirDeclarations) {
    // Elements and attributes made in a namespace that no declaration binds: the DOM writer
    // adds the declarations, so the own writer declines.
    xercesc::DOMDocument* document = parse("<r xmlns=\"urn:d\"/>");
    ASSERT_NE(document, nullptr);
    // Nodes made through the DOM get no xmlns attribute, unlike parsed ones, whose declarations
    // stand in the tree.
    xercesc::DOMElement* made = document->createElementNS(u"urn:q", u"q:e");
    document->getDocumentElement()->appendChild(made);
    made->setAttributeNS(u"urn:z", u"z:a", u"v");
    // An element without namespace below the default "urn:d" would fall into that namespace when
    // read back, unless xmlns="" is added.
    document->getDocumentElement()->appendChild(document->createElementNS(nullptr, u"f"));
    StringSink sink;
    EXPECT_FALSE(writeDocumentDirectly(document, sink));
    EXPECT_EQ(written(document), serializeDocument(document));
    // Shows that the added declaration really is in the text, so the equality above does not just
    // compare two texts that both lack it.
    EXPECT_NE(written(document).find("xmlns:q=\"urn:q\""), std::string::npos);
}

}  // namespace
}  // namespace notar2
