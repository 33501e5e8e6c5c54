// The engine's canonicaliser against the XML-Security library's: the same bytes for every
// method, comment setting, apex and prefix list over tricky documents and the W3C
// canonicalisation vectors, and the same digest verdicts for every signature vector.
#include <gtest/gtest.h>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "c14n/CanonicalForms.h"
#include "c14n/CanonicalTransforms.h"
#include "dsig/Base64References.h"
#include "dsig/EnvelopedTransforms.h"
#include "xml/IdAttributes.h"
#include "xml/SafeParser.h"
#include "xml/XmlText.h"
#include "XmlLibrariesTest.h"

namespace notar2 {
namespace {

namespace fs = std::filesystem;
using xercesc::DOMDocument;
using xercesc::DOMNode;

// The signature vectors test changes the current folder as it goes, so this path has to be
// absolute.
const fs::path kVectors = NOTAR2_VECTORS_DIR;

// Holds the parser whose documents the tests share and the comparison that most of them end in.
// The documents stay with the parser: the tests use the pointers parse returns and never release
// them.
class CanonicalisationTest : public XmlLibrariesTest {
  protected:

    // The document as the engine parses it (entity references kept).
    DOMDocument* parse(const std::string& xml) {
        // The input source reads from the string's own memory, which therefore has to outlive the
        // parse call.
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                         "test");
        parser_.parser().parse(input);
        return parser_.parser().getDocument();
    }

    // Every method, comment setting and prefix list over the document and each element's
    // subtree; returns how many forms our canonicaliser wrote.
    static int compareEverywhere(DOMDocument* document, const std::string& name,
                                 bool partlyLibrarys = false) {
        // The document itself comes first, as apex 0, followed by every element, the document
        // element included.
        std::vector<DOMNode*> apexes{document};
        xercesc::DOMNodeList* elements = document->getElementsByTagName(XmlText("*"));
        for (XMLSize_t i = 0; i < elements->getLength(); ++i) {
            apexes.push_back(elements->item(i));
        }
        // The order matters: indexes 0 and 1 are the inclusive methods and 2 and 3 the exclusive
        // ones, and the tests on m below depend on it.
        const XMLCh* methods[] = {
            DSIGConstants::s_unicodeStrURIC14N_NOC, DSIGConstants::s_unicodeStrURIC14N_COM,
            DSIGConstants::s_unicodeStrURIEXC_C14N_NOC, DSIGConstants::s_unicodeStrURIEXC_C14N_COM};
        // No list, the default namespace alone, plain prefixes, a mixture with names that may not
        // be declared, and a list separated by tabs, several spaces and a line feed.
        const char* prefixLists[] = {nullptr, "#default", "a b", "#default foo bar baz xml",
                                     "\tp  q\n"};
        int compared = 0;
        for (std::size_t a = 0; a < apexes.size(); ++a) {
            for (std::size_t m = 0; m < 4; ++m) {
                for (const char* list : prefixLists) {
                    // Prefix lists belong to exclusive canonicalisation, so the inclusive methods
                    // run once, without one. Each apex thus gets 2 * 1 * 2 + 2 * 5 * 2 = 24
                    // comparisons.
                    if (m < 2 && list != nullptr) {
                        continue;
                    }
                    for (const bool sourceComments : {true, false}) {
                        // Gives sizes from 1 to 50 that change with apex and method: apex 1 with
                        // method 2 gives 1 + 13 = 14. Every third apex takes 65536 instead, so
                        // small and large sizes are both covered.
                        const std::size_t piece = 1 + (a * 7 + m * 3) % 50;
                        const c14n::CanonicalForms forms =
                            c14n::canonicalForms(document, apexes[a], methods[m],
                                                 list != nullptr ? XmlText(list).get() : nullptr,
                                                 sourceComments, a % 3 == 0 ? 65536 : piece);
                        // Forms that our canonicaliser declined are compared below as well but not
                        // counted, so callers can tell whether it did any work.
                        compared += forms.oursTookIt ? 1 : 0;
                        // Only the exclusive method under xmlns="" is left to the library.
                        EXPECT_TRUE(forms.oursTookIt || m >= 2 || partlyLibrarys) << name;
                        EXPECT_TRUE(forms.library.has_value()) << name;
                        // The check above does not end the function, so the optional is tested
                        // again before it is read.
                        if (forms.library) {
                            EXPECT_EQ(forms.ours, *forms.library)
                                << name << ": apex " << a << " ("
                                << toUtf8(apexes[a]->getNodeName()) << "), method "
                                << toUtf8(methods[m]) << ", prefixes "
                                << (list != nullptr ? list : "(none)") << ", source comments "
                                << sourceComments;
                        }
                    }
                }
            }
        }
        return compared;
    }

    // Gives the vectors test a folder to return to once it has gone through the vector folders.
    test::ScratchDir scratch_;
    SafeParser parser_;
};

struct Case {
    const char* name;
    const char* xml;
    bool partlyLibrarys = false;  // some subtrees are left to the library by every method
};

// Each document aims at one rule and is built so that a simpler rule would give another result. In
// the case on namespace and local name, prefix b is bound to urn:a and a to urn:b, so b:z has to
// come before a:a. Where the keys run together, c:ab and b:b both join namespace and name to
// urn:ab, and only their source order differs between the elements.
const Case kCases[] = {
    {"namespaces on the apex and superfluous declarations",
     "<a:r xmlns:a='urn:a' xmlns='urn:d' xmlns:b='urn:b'><x><a:y xmlns:a='urn:a'><b:z "
     "xmlns:b='urn:b2' b:k='1' a:k='2' k='3'/></a:y></x><a:w xmlns='urn:d'/></a:r>"},
    {"default namespace undeclared and declared again",
     "<r xmlns='urn:d'><e xmlns=''><f xmlns=''/><g xmlns='urn:d'><h xmlns=''/></g></e>"
     "<p:e xmlns:p='urn:p' xmlns=''><q/></p:e></r>"},
    {"empty default on a root without default",
     "<r xmlns=''><e xmlns=''/><p:e xmlns:p='urn:p'><f xmlns='urn:f'/></p:e></r>"},
    {"xml attributes inherited onto a subtree",
     "<r xml:lang='en' xml:space='preserve' xml:base='http://x/'><m xml:lang='fr'><n a='1'>"
     "<o xml:lang='de'/></n></m></r>"},
    {"attribute order by namespace and local name",
     "<r xmlns:b='urn:a' xmlns:a='urn:b' a:z='1' b:z='2' z='3' a:a='4' b:b='5' a='6' "
     "xmlns:c='urn:a2' c:a='7'/>"},
    {"attribute keys that run together as the library writes them",
     "<r xmlns:b='urn:a' xmlns:c='urn:' xmlns:d='urn:a2'><e c:ab='7' b:b='5' b:c='1' d:A='0'/>"
     "<e c:ab='7' b:b='5'/><e b:b='5' c:ab='7' z='' a=''/></r>"},
    {"namespace order, with a prefix declared and not used",
     "<r xmlns:z='urn:z' xmlns:m='urn:m' xmlns:a='urn:a' xmlns='urn:d'><z:e m:x='1'/>"
     "<e/></r>"},
    {"escaping of text and attributes",
     "<r a='&lt;&amp;&gt;&quot;&#9;&#10;&#13;x' b=\"'\">&lt;&amp;&gt;\"'&#13;&#9;"
     "<![CDATA[<&>\r\n]]>\r\n</r>"},
    {"entity references keep their content",
     "<!DOCTYPE r [<!ENTITY e '<i xmlns=\"urn:i\" a=\"1\">t&#38;amp;u<!--c--></i>&#38;#13;'>"
     "<!ENTITY f 'plain &e;'><!ENTITY t 'a&#38;amp;b&#38;#9;'><!ATTLIST r d CDATA 'dflt'>]>"
     "<r xmlns:p='urn:p'>&e;<p:s>&f;</p:s><q a='&t;x'/></r>"},
    {"comments and instructions around the document element",
     "<?xml version='1.0'?><?before one?><!--c1--><?empty?>\n<!--c2--><r><!--in--><?pi "
     "data?>t</r><!--after--><?after x ?>\n<!--last-->"},
    {"surrogate pairs and other characters",
     "<r a='\xF0\x9F\x98\x80\xE2\x82\xAC' \xC3\xA9='\xEF\xBF\xBD'>\xF0\x90\x80\x80 "
     "\xE2\x80\xA8\xC2\x85 \xF0\x9F\x98\x80</r>"},
    {"attribute order in code point order",
     "<r xmlns:p='urn:\xEF\xBD\x81' xmlns:q='urn:\xF0\x9F\x98\x80' p:a='1' q:a='2' "
     "\xEF\xBD\x81='3' \xF0\x90\x80\x80='4'/>"},
    {"exclusive: visibly utilised only",
     "<p:r xmlns:p='urn:p' xmlns:q='urn:q' xmlns:a='urn:a' xmlns:b='urn:b' xmlns='urn:d'>"
     "<a:e b:x='1'><f/><p:g xmlns:p='urn:p'/><q:h xmlns:q='urn:q2'/></a:e><e xmlns=''/>"
     "</p:r>"},
    {"exclusive: prefix list and default",
     "<r xmlns='urn:d' xmlns:a='urn:a' xmlns:b='urn:b' xmlns:foo='urn:foo'><x:e "
     "xmlns:x='urn:x'><y xmlns='urn:d'/><foo:z/></x:e><b:e xmlns:a='urn:a2'/></r>"},
    {"prefix bound to the same namespace twice",
     "<r xmlns:a='urn:s' xmlns:b='urn:s' a:x='1' b:y='2'><a:e b:z='3'/></r>"},
    {"xml namespace declared explicitly",
     "<r xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:lang='en'><e/></r>"},
    {"an enveloped signature in a namespaced document",
     "<doc xmlns='urn:doc' xmlns:x='urn:x' Id='d1'><x:part>1</x:part>\n<ds:Signature "
     "xmlns:ds='http://www.w3.org/2000/09/xmldsig#'><ds:SignedInfo/></ds:Signature>\n</doc>"},
    {"attribute names that begin with xmlns",
     "<r xmlns:a='urn:a' xmlns:xmlnsb='urn:b'><a:y xmlnsza='u' xmlnsb:c='urn:c' "
     "xmlns:xmlnsq='urn:q'/><e/></r>",
     true},
    {"white space inside tags and between attributes", "<r   a = '1'\n\tb='2' ><e\n/>  </r  >\n"},
};

TEST_F(CanonicalisationTest, EveryFormOfTrickyDocumentsIsTheLibrarys) {
    for (const Case& c : kCases) {
        DOMDocument* document = parse(c.xml);
        ASSERT_NE(document, nullptr) << c.name;
        // A document with a parse error might be cut short and still compare equal, so every case
        // must parse cleanly.
        ASSERT_EQ(parser_.parser().getErrorCount(), 0u) << c.name;
        // Above zero means that our canonicaliser wrote at least one form itself; otherwise the
        // library could have done all the work unnoticed.
        EXPECT_GT(compareEverywhere(document, c.name, c.partlyLibrarys), 0);
    }
}

// A small document of random shape over few names, so that prefixes, namespaces, default
// declarations and xml: attributes meet in many combinations.
class DocumentMaker {
  public:
    // The multiplication spreads neighbouring seeds far apart and the 1 keeps seed 0 from starting
    // at zero. Unsigned arithmetic wraps, so each seed gives the same document on every run.
    explicit DocumentMaker(unsigned seed) : state_(seed * 2654435761u + 1) {}

    std::string make() {
        std::string xml;
        misc(xml);
        element(xml, 0);
        misc(xml);
        return xml;
    }

  private:
    // A linear congruential generator: the result lies between 0 and bound - 1, and bound must not
    // be 0. The upper 16 bits are used because the low bits of such a generator repeat after short
    // periods.
    unsigned next(unsigned bound) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 16) % bound;
    }

    // Only comments, instructions and white space appear here, so the result may also stand
    // outside the document element.
    void misc(std::string& xml) {
        static const char* const kMisc[] = {"", "", "<!--c-->", "<?p d?>", "<?q?>\n", "<!-- -->"};
        xml += kMisc[next(6)];
    }

    // Writes one element with its declarations, attributes and children, calling itself for nested
    // elements. The order of the draws is part of the document: an added or removed call to next
    // changes everything that follows it for the same seed.
    void element(std::string& xml, int depth) {
        static const char* const kPrefixes[] = {"", "", "a", "b", "xml"};
        static const char* const kUris[] = {"urn:a", "urn:b", "urn:", "urn:ab", ""};
        static const char* const kTexts[] = {"", "t", "&amp;<![CDATA[>]]>", "&#13;\t", " "};
        // A bound of 4 leaves out the last entry, xml, and makes half of the elements unprefixed;
        // the declarations below draw in the same way.
        std::string prefix = kPrefixes[next(4)];
        const std::string name =
            (prefix.empty() ? "" : prefix + ":") + "e" + std::to_string(next(3));
        xml += "<" + name;
        std::vector<std::string> declared;
        const unsigned declarations = next(4);
        for (unsigned i = 0; i < declarations; ++i) {
            const std::string p = kPrefixes[next(4)];
            // The empty name comes last and can be drawn only for the default declaration, since
            // namespaces in XML 1.0 do not let a prefix be undeclared.
            const std::string uri = kUris[next(p.empty() ? 5 : 4)];
            const std::string attribute = p.empty() ? "xmlns" : "xmlns:" + p;
            // An attribute may occur only once in a tag, so a repeated declaration is dropped
            // after its draws have been made.
            if (std::find(declared.begin(), declared.end(), attribute) == declared.end()) {
                declared.push_back(attribute);
                xml += " " + attribute + "='" + uri + "'";
            }
        }
        // Undeclared prefixes make the document unreadable; each element declares its own.
        if (!prefix.empty() &&
            std::find(declared.begin(), declared.end(), "xmlns:" + prefix) == declared.end()) {
            xml += " xmlns:" + prefix + "='urn:" + prefix + "'";
            declared.push_back("xmlns:" + prefix);
        }
        const unsigned attributes = next(4);
        std::vector<std::string> names;
        for (unsigned i = 0; i < attributes; ++i) {
            // Here the bound is 5, so xml: attributes occur too; they need no declaration and are
            // inherited by inclusive canonical forms of a subtree.
            const std::string p = kPrefixes[next(5)];
            const std::string attribute =
                (p.empty() ? "" : p + ":") + "k" + std::to_string(next(3));
            if (std::find(names.begin(), names.end(), attribute) != names.end()) {
                continue;
            }
            if (!p.empty() && p != "xml" &&
                std::find(declared.begin(), declared.end(), "xmlns:" + p) == declared.end()) {
                // Prefix a becomes urn:ab here, but urn:a when the element's own name needs it.
                // The same prefix can therefore change its namespace between parent and child,
                // which forces it to be declared again in the output.
                xml += " xmlns:" + p + "='urn:" + p + "b'";
                declared.push_back("xmlns:" + p);
            }
            names.push_back(attribute);
            // The tab is written as a reference, since a literal one would be normalised to a
            // space; the number tells the attributes of one element apart.
            xml += " " + attribute + "='v&#9;" + std::to_string(i) + "'";
        }
        xml += ">";
        // Elements at depth 4 get no children, so the recursion ends after five levels with at
        // most three children each.
        const unsigned children = depth < 4 ? next(4) : 0;
        for (unsigned i = 0; i < children; ++i) {
            xml += kTexts[next(5)];
            if (next(5) == 0) {
                misc(xml);
            } else {
                element(xml, depth + 1);
            }
        }
        xml += "</" + name + ">";
    }

    // Every draw advances this, and nothing else feeds into the document.
    unsigned state_;
};

// Builds 300 documents from fixed seeds and puts each one that parses through the same comparison
// as the handwritten ones. The document text serves as the name, so a failure message contains all
// that is needed to repeat it.
TEST_F(CanonicalisationTest, EveryFormOfGeneratedDocumentsIsTheLibrarys) {
    int written = 0;
    int documents = 0;
    for (unsigned seed = 0; seed < 300; ++seed) {
        const std::string xml = DocumentMaker(seed).make();
        DOMDocument* document = parse(xml);
        // Two prefixes bound to one namespace can name the same attribute twice.
        if (document == nullptr || document->getDocumentElement() == nullptr) {
            continue;
        }
        ++documents;
        written += compareEverywhere(document, xml);
    }
    // Without this limit the generator could turn out mostly unreadable documents and the test
    // would still pass.
    EXPECT_GT(documents, 240);
    EXPECT_GT(written, 1000);
}

std::string digestOf(const DSIGReference& reference) {
    // 64 bytes hold a SHA-512 value, the longest of the usual digests.
    XMLByte value[64];
    const unsigned int size = reference.calculateHash(value, sizeof value);
    static const char kHex[] = "0123456789abcdef";
    std::string text = " ";
    for (unsigned int i = 0; i < size; ++i) {
        // Each byte gives two digits, the high half first: 0x3f becomes 3f. The space and the
        // semicolon around them keep the digests of several references apart when they are joined.
        text += kHex[value[i] >> 4];
        text += kHex[value[i] & 15];
    }
    return text + ";";
}

// The digests of enveloped references made over each tricky document, with each element as
// the signature's place: the enveloped-signature transform alone (the library then adds its
// canonicalisation), and followed by each canonicalisation.
TEST_F(CanonicalisationTest, EnvelopedReferencesDigestAsWithTheLibrary) {
    // Null stands for the enveloped-signature transform alone; the other four add one
    // canonicalisation after it, so every signature gets five references.
    const XMLCh* methods[] = {
        nullptr, DSIGConstants::s_unicodeStrURIC14N_NOC, DSIGConstants::s_unicodeStrURIC14N_COM,
        DSIGConstants::s_unicodeStrURIEXC_C14N_NOC, DSIGConstants::s_unicodeStrURIEXC_C14N_COM};
    int compared = 0;
    for (const Case& c : kCases) {
        DOMDocument* document = parse(c.xml);
        ASSERT_NE(document->getDocumentElement(), nullptr) << c.name;
        xercesc::DOMNodeList* elements = document->getElementsByTagName(XmlText("*"));
        std::vector<xercesc::DOMElement*> places;
        for (XMLSize_t i = 0; i < elements->getLength(); ++i) {
            // Elements inside entity references cannot take a child.
            if (!elements->item(i)->getParentNode() ||
                elements->item(i)->getParentNode()->getNodeType() !=
                    DOMNode::ENTITY_REFERENCE_NODE) {
                places.push_back(static_cast<xercesc::DOMElement*>(elements->item(i)));
            }
        }
        // Every place gets a fresh signature, and the document is put back afterwards, so that no
        // place sees what the one before it left.
        for (xercesc::DOMElement* place : places) {
            XSECProvider provider;
            DSIGSignature* signature = provider.newSignature();
            signature->setDSIGNSPrefix(XmlText("ds"));
            xercesc::DOMElement* element =
                signature->createBlankSignature(document, DSIGConstants::s_unicodeStrURIC14N_NOC,
                                                DSIGConstants::s_unicodeStrURIHMAC_SHA1);
            // Has to happen before any digest is computed: the enveloped-signature transform
            // removes the signature that contains it, and so needs it to be inside the document.
            place->appendChild(element);
            for (const XMLCh* method : methods) {
                // An empty URI refers to the whole document that holds the signature.
                DSIGReference* reference =
                    signature->createReference(XmlText(""), DSIGConstants::s_unicodeStrURISHA1);
                reference->appendEnvelopedSignatureTransform();
                if (method != nullptr) {
                    reference->appendCanonicalizationTransform(method);
                }
            }
            // The library's digests must be taken before our transforms are supplied, because
            // these change the same signature and the second loop reads the same references again.
            std::string library;
            DSIGReferenceList* references = signature->getReferenceList();
            for (DSIGReferenceList::size_type i = 0; i < references->getSize(); ++i) {
                library += digestOf(*references->item(i));
            }
            supplyEnvelopedTransforms(*signature);
            supplyCanonicalTransforms(*signature);
            std::string ours;
            for (DSIGReferenceList::size_type i = 0; i < references->getSize(); ++i) {
                ours += digestOf(*references->item(i));
            }
            EXPECT_EQ(ours, library) << c.name << " in " << toUtf8(place->getNodeName());
            // Counts places, not references; the limit at the end guards against a filter that
            // lets hardly any through.
            ++compared;
            // Takes the signature out of the shared document before it is released, so the next
            // place starts from the original tree.
            place->removeChild(element);
            provider.releaseSignature(signature);
        }
    }
    EXPECT_GT(compared, 50);
}

// A file that cannot be opened gives an empty string and no error, so the callers have to notice
// that themselves.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(CanonicalisationTest, EveryFormOfTheW3cCanonicalisationVectorsIsTheLibrarys) {
    for (const char* file :
         {"merlin-c14n-three/signature.xml", "merlin-exc-c14n-one/exc-signature.xml",
          "merlin-exc-c14n-one/exc-signature.tmpl"}) {
        const std::string xml = readFile(kVectors / file);
        // Tells a missing vector apart from a difference in the canonical form.
        ASSERT_FALSE(xml.empty()) << file;
        DOMDocument* document = parse(xml);
        ASSERT_NE(document->getDocumentElement(), nullptr) << file;
        // With 24 comparisons for each apex, more than 100 written forms need at least five
        // apexes, so a document that was barely read would fail.
        EXPECT_GT(compareEverywhere(document, file), 100);
    }
}

// The digest verdict of each reference (1 matches, 0 does not, E the library threw), then
// the digests computed.
std::string referenceVerdicts(DOMDocument* document, bool ours) {
    // The provider lives only for this call, so the run with our canonicaliser and the one without
    // it share no signature object.
    XSECProvider provider;
    DOMNode* signatureElement = nullptr;
    xercesc::DOMNodeList* found = document->getElementsByTagNameNS(
        XmlText("http://www.w3.org/2000/09/xmldsig#"), XmlText("Signature"));
    if (found->getLength() == 0) {
        return "no signature";
    }
    // Only the first signature in document order is examined.
    signatureElement = found->item(0);
    DSIGSignature* signature = provider.newSignatureFromDOM(document, signatureElement);
    std::string verdicts;
    std::string digests;
    try {
        // Loading builds the list of references from the DOM, so it has to come before the
        // transforms are supplied.
        signature->load();
        // These two are supplied in both runs, so that our canonicaliser is the only difference
        // between the results compared.
        supplyBase64Transforms(*signature);
        supplyEnvelopedTransforms(*signature);
        if (ours) {
            supplyCanonicalTransforms(*signature);
        }
        DSIGReferenceList* references = signature->getReferenceList();
        for (DSIGReferenceList::size_type i = 0; i < references->getSize(); ++i) {
            // Caught for each reference, so one that cannot be resolved adds an E and the rest are
            // still examined. If the check succeeds and only the digest throws, that reference
            // leaves two marks, such as 1E.
            try {
                verdicts += references->item(i)->checkHash() ? '1' : '0';
                digests += digestOf(*references->item(i));
            } catch (...) {
                verdicts += 'E';
            }
        }
    } catch (...) {
        verdicts += "load failed";
    }
    provider.releaseSignature(signature);
    // Two matching references give 11| followed by both digests. Comparing the digests as well
    // catches a change that leaves a failing reference failing but with another value.
    return verdicts + "|" + digests;
}

// Goes through the signature files of six vector sets and runs each twice, with the library's
// canonicaliser and with ours. The library's result is the standard, whether or not a signature is
// good, so vectors that fail or throw count as long as both runs agree.
TEST_F(CanonicalisationTest, SignatureVectorsKeepTheirDigestVerdicts) {
    int signatures = 0;
    int matching = 0;
    for (const char* folder :
         {"merlin-c14n-three", "merlin-exc-c14n-one", "merlin-xmldsig-twenty-three",
          "aleksey-xmldsig-01", "phaos-xmldsig-three", "xmldsig11-interop-2012"}) {
        for (const auto& entry : fs::directory_iterator(kVectors / folder)) {
            if (entry.path().extension() != ".xml") {
                continue;
            }
            const std::string xml = readFile(entry.path());
            // Remote references would go to the network; they meet no canonicaliser of ours.
            if (xml.find("<Signature") == std::string::npos &&
                xml.find(":Signature") == std::string::npos) {
                continue;
            }
            // A plain text search that passes over the whole file, even if only one of its
            // references is remote.
            if (xml.find("URI=\"http") != std::string::npos) {
                continue;
            }
            // The references' local files are found beside the vector.
            fs::current_path(entry.path().parent_path());
            DOMDocument* document = parse(xml);
            if (document == nullptr || document->getDocumentElement() == nullptr) {
                continue;
            }
            // References such as #object find their target through ID attributes, and without a
            // DTD the parser does not know which attributes those are.
            registerIdAttributes(document);
            // Both runs use the same parsed document, so a difference can come only from the
            // canonicaliser.
            const std::string library = referenceVerdicts(document, false);
            const std::string engine = referenceVerdicts(document, true);
            EXPECT_EQ(engine, library) << entry.path();
            ++signatures;
            // Counts the vectors with nothing but matches: for 11| both searches give 2, while for
            // 10| they give 1 and 2. A text without a bar, such as the one for no signature, does
            // not count.
            matching += library.find_first_not_of('1') == library.find('|') ? 1 : 0;
        }
    }
    // The loop leaves the process inside the last vector folder, so it moves back to the scratch
    // folder.
    fs::current_path(scratch_.path());
    EXPECT_GT(signatures, 100);
    // If nearly every reference failed in both runs, the results would agree and prove little;
    // this asks for enough that really match.
    EXPECT_GT(matching, 50);
    // The exclusive canonicalisation vector is a good signature whose references our
    // canonicaliser digests (the inclusive one selects its nodes by XPath, which the library
    // is built without).
    DOMDocument* document = parse(readFile(kVectors / "merlin-exc-c14n-one/exc-signature.xml"));
    registerIdAttributes(document);
    const std::string verdicts = referenceVerdicts(document, true);
    // The part before the bar holds one mark for each reference, so this demands four references
    // that all match.
    EXPECT_EQ(verdicts.substr(0, verdicts.find('|')), "1111") << verdicts;
}

}  // namespace
}  // namespace notar2
