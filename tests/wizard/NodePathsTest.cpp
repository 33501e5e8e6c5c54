// The node picker: the tree of a document's elements, the node-path text of a selection, and
// the engine signing exactly the elements those paths name.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <string>
#include <vector>

#include "OperationFixture.h"
#include "nodes/ElementTree.h"
#include "nodes/NodePaths.h"

namespace notar2::wizard::test {
namespace {

// The document of the examples: a with the children b and c, c with the children d and e.
const char* const kExample = "<a><b/><c><d/><e/></c></a>";

struct PathCase {
    const char* name;
    std::vector<NodePosition> chosen;  // in the order chosen
    bool detached;
    const char* text;  // nullptr: refused
};

TEST(NodePathText, FollowsTheSyntaxAndTheOrderRule) {
    const PathCase kCases[] = {
        {"a on top, a", {{}}, false, "X;"},
        {"a on top, e", {{1, 1}}, false, "1;1;X;"},
        {"a on top, b then e", {{0}, {1, 1}}, false, "1;1;X;0;X;"},
        {"Object on top, a", {{0}}, false, "0;X;"},
        {"Object on top, e", {{0, 1, 1}}, false, "0;1;1;X;"},
        {"Object on top, Object", {{}}, false, "X;"},
        {"nothing chosen", {}, false, ""},
        {"e then b", {{1, 1}, {0}}, false, "0;X;1;1;X;"},
        {"detached, an element below the top", {{1}}, true, "1;X;"},
        {"detached, the top node alone", {{}}, true, nullptr},
        {"detached, the top node chosen last", {{0}, {}}, true, nullptr},
        {"detached, the top node chosen first", {{}, {0}}, true, nullptr},
        {"the top node with others, not detached", {{}, {1, 0}}, false, "1;0;X;X;"},
    };
    for (const PathCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> text = nodePathText(c.chosen, c.detached);
        if (c.text == nullptr) {
            EXPECT_FALSE(text.has_value());
        } else {
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(*text, QLatin1String(c.text));
        }
    }
}

// A tree as one line: "a(b,c(d,e))".
QString shape(const ElementNode& node) {
    QString text = node.name;
    if (!node.children.empty()) {
        QStringList children;
        for (const ElementNode& child : node.children) {
            children << shape(child);
        }
        text += "(" + children.join(',') + ")";
    }
    return text;
}

TEST(ElementTreeRead, ShowsElementsOnlyInDocumentOrder) {
    const struct {
        const char* name;
        const char* document;
        const char* shape;  // nullptr: not readable
    } kCases[] = {
        {"the example", kExample, "a(b,c(d,e))"},
        {"mixed content", "<a>one<b>two</b>three<c>x<d/>y<e>z</e></c>four</a>", "a(b,c(d,e))"},
        {"comments, instructions and CDATA take no place",
         "<?xml version=\"1.0\"?><!-- before --><a><!-- c --><b/><?pi x?><![CDATA[<z/>]]>"
         "<c><d/><!-- c --><e/></c></a>",
         "a(b,c(d,e))"},
        {"prefixes are part of the names",
         "<p:a xmlns:p=\"urn:p\"><p:b/><c xmlns=\"urn:q\"/></p:a>", "p:a(p:b,c)"},
        {"attributes are not shown", "<a id=\"1\"><b x=\"y\"/></a>", "a(b)"},
        {"an internal entity", "<!DOCTYPE a [<!ENTITY t \"text\">]><a>&t;<b/></a>", "a(b)"},
        {"an external entity is never fetched",
         "<!DOCTYPE a [<!ENTITY x SYSTEM \"outside.xml\">]><a>&x;<b/></a>", "a(b)"},
        {"not well-formed", "<a><b></a>", nullptr},
        {"empty", "", nullptr},
    };
    notar2::test::ScratchDir scratch;
    scratch.write("outside.xml", "<z/>");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto file = scratch.write("doc.xml", c.document);
        const ElementTreeLoad load = readElementTree(QString::fromStdString(file.string()));
        if (c.shape == nullptr) {
            EXPECT_FALSE(load.ok);
            EXPECT_FALSE(load.error.isEmpty());
        } else {
            ASSERT_TRUE(load.ok) << load.error.toStdString();
            EXPECT_EQ(shape(load.root), QLatin1String(c.shape));
        }
    }
    const ElementTreeLoad missing = readElementTree(QStringLiteral("/nonexistent/doc.xml"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("/nonexistent/doc.xml"));
}

// `depth` elements, each the only child of the one before.
std::string nested(std::size_t depth) {
    std::string document;
    document.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i) {
        document += "<e>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        document += "</e>";
    }
    return document;
}

// As deep as the engine reads and no deeper: a document that would nest the tree's nodes a
// million levels is refused after the 1,000th, before any node of it is built.
TEST(ElementTreeRead, RefusesNestingDeeperThanTheEngineReads) {
    notar2::test::ScratchDir scratch;
    for (const std::size_t depth : {std::size_t{1000}, std::size_t{1001}, std::size_t{1000000}}) {
        SCOPED_TRACE(depth);
        const auto file = scratch.write("deep.xml", nested(depth));
        const ElementTreeLoad load = readElementTree(QString::fromStdString(file.string()));
        if (depth <= 1000) {
            ASSERT_TRUE(load.ok) << load.error.toStdString();
            std::size_t levels = 1;
            for (const ElementNode* node = &load.root; !node->children.empty();
                 node = &node->children.front()) {
                ++levels;
            }
            EXPECT_EQ(levels, depth);
        } else {
            EXPECT_FALSE(load.ok);
            EXPECT_TRUE(load.error.startsWith("Elements are nested more than 1000 levels deep."))
                << load.error.toStdString();
        }
    }
}

// The examples again, chosen with the mouse in the real tree, then signed by the engine: the
// Ids the engine gives show which elements the paths reached, the first group's element
// getting "data1".
struct Example {
    const char* name;
    std::string advanced;  // the signature type, and where it goes
    std::function<void(OperationTest&)> choose;
    const char* nodePaths;
    std::vector<std::string> ids;  // in the signed document
};

void PrintTo(const Example& e, std::ostream* out) { *out << e.name; }

const std::string kEnveloped = "SignatureType=1\n";
const std::string kEnveloping = "SignatureType=2\n";
// One XML file detached, added to the source: the tree allows several nodes and opens with
// the top node's first child chosen.
const std::string kDetachedInSource = "SignatureType=0\nSignInSeparateFile=1\n";

std::vector<Example> examples() {
    return {
        {"a on top, a",
         kEnveloped,
         [](OperationTest&) {},
         "X;",
         {"<ds:Reference URI=\"\">", "</ds:Signature></a>"}},
        {"a on top, e",
         kEnveloped,
         [](OperationTest& t) {
             t.pick({"a", "c", "e"});
         },
         "1;1;X;",
         {"<e Id=\"data1\">"}},
        {"a on top, b then e",
         kDetachedInSource,
         [](OperationTest& t) {
             t.pick({"a", "c", "e"}, true);
         },
         "1;1;X;0;X;",
         {"<e Id=\"data1\"/>", "<b Id=\"data2\"/>"}},
        {"Object on top, a", kEnveloping, [](OperationTest&) {}, "0;X;", {"<a Id=\"data1\">"}},
        {"Object on top, e",
         kEnveloping,
         [](OperationTest& t) {
             t.pick({"Object", "a", "c", "e"});
         },
         "0;1;1;X;",
         {"<e Id=\"data1\"/>"}},
        {"Object on top, Object",
         kEnveloping,
         [](OperationTest& t) { t.pick({"Object"}); },
         "X;",
         {"<Object Id=\"data1\">"}},
    };
}

class NodePickerExample : public OperationTest, public testing::WithParamInterface<Example> {};

TEST_P(NodePickerExample, BuildsThePathsTheEngineFollows) {
    const Example& e = GetParam();
    startWith({{"doc.xml", kExample}}, "AdvancedOptions=1\n", e.advanced);
    walkToSummary([&] { e.choose(*this); });
    EXPECT_EQ(form().state().nodePaths, QLatin1String(e.nodePaths));
    run();
    ASSERT_EQ(status(), signedStatus());
    const std::string saved = scratch.read("signed.xml");
    for (const std::string& id : e.ids) {
        EXPECT_NE(saved.find(id), std::string::npos) << id << " in\n" << saved;
    }
}

std::string exampleName(const testing::TestParamInfo<Example>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, NodePickerExample, testing::ValuesIn(examples()), exampleName);

TEST_F(OperationTest, TheTreeShowsTheDocumentsElementsAndOpensOnTheDocumentElement) {
    startWith({{"doc.xml", "<a>text<!-- note --><b/><c>x<d/><e/></c></a>"}}, "AdvancedOptions=1\n",
              kEnveloping);
    next();
    next();
    next();
    next();
    ASSERT_EQ(page(), "TabSheet7");
    auto* tree = control<QTreeWidget>("tvNodes");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Object");
    EXPECT_NE(node({"Object", "a", "c", "e"}), nullptr);
    EXPECT_EQ(node({"Object", "a"})->childCount(), 2);
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{node({"Object", "a"})});
    EXPECT_TRUE(tree->hasFocus());
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The names cannot be edited.
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(OperationTest, TheTopNodeIsRefusedForADetachedSignatureWhateverTheOrder) {
    const QString refusal =
        "You can't sign root node with detached signature. Either:\n\n"
        "1. Choose any other tag except root tag, or\n"
        "2. Select enveloped or enveloping signature type.\n";
    startWith({{"doc.xml", kExample}}, "AdvancedOptions=1\n", kDetachedInSource);
    walkToSummary([&] {
        // b is chosen on arrival; the top node added after it is refused.
        pick({"a"}, true);
        next();
        ASSERT_EQ(page(), "TabSheet7");
        EXPECT_EQ(dialogs.messages, QStringList{refusal});
        // The top node first, then b: refused again.
        pick({"a"});
        pick({"a", "b"}, true);
        next();
        ASSERT_EQ(page(), "TabSheet7");
        EXPECT_EQ(dialogs.messages, (QStringList{refusal, refusal}));
        dialogs.messages.clear();
        // Without the top node the page is left.
        pick({"a", "b"});
    });
    EXPECT_EQ(form().state().nodePaths, "0;X;");
}

struct Unreadable {
    const char* name;
    std::string (*document)();  // made when the case runs, not whenever the program starts
};

void PrintTo(const Unreadable& u, std::ostream* out) { *out << u.name; }

class UnreadableDocument : public OperationTest, public testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableDocument, LeavesTheTreeEmpty) {
    startWith({{"doc.xml", GetParam().document()}}, "AdvancedOptions=1\n", kEnveloped);
    next();
    next();
    next();
    next();
    ASSERT_EQ(page(), "TabSheet7");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.front().contains(path("doc.xml")));
    EXPECT_EQ(control<QTreeWidget>("tvNodes")->topLevelItemCount(), 0);
    next();
    EXPECT_EQ(page(), "TabSheet13");
    EXPECT_EQ(form().state().nodePaths, "");
}

INSTANTIATE_TEST_SUITE_P(NodePage, UnreadableDocument,
                         testing::Values(Unreadable{"NotWellFormed",
                                                    [] { return std::string("<a><b></a>"); }},
                                         Unreadable{"AMillionLevelsDeep",
                                                    [] { return nested(1000000); }}),
                         [](const testing::TestParamInfo<Unreadable>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace notar2::wizard::test
