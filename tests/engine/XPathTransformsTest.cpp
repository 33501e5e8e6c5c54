// The engine's XPath, XPath Filter 2.0 and XPointer transforms over the public vectors that
// use them: every reference's digest, checked without any key, is the one the vector's
// signer computed.  The verdicts through the whole request are in PublicVectorsTest.
#include <gtest/gtest.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ScratchDir.h"
#include "c14n/CanonicalTransforms.h"
#include "dsig/Base64References.h"
#include "dsig/EnvelopedTransforms.h"
#include "dsig/XPathTransforms.h"
#include "runtime/Engine.h"
#include "runtime/XPathModule.h"
#include "xml/IdAttributes.h"
#include "xml/SafeParser.h"
#include "xml/XmlText.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;
using xercesc::DOMDocument;

const fs::path kVectors = NOTAR2_VECTORS_DIR;
const std::string kLibraryDir = std::string(NOTAR2_LIBRARY_DIR) + "/";

// The vectors whose digests cannot all be checked here, with what they give: a digest
// verdict per reference (1 matches, 0 does not, E refused), or why the signature does not
// load.
const std::map<std::string, std::string> kExceptions = {
    // KeyInfo's RetrievalMethod has an XPath transform, which the library runs itself
    // while loading the signature (it is built without XPath).
    {"merlin-xmldsig-twenty-three/signature.xml", "load failed"},
};

// True when a reference's digest method is one the engine does not have (RIPEMD-160, GOST):
// such references are refused (E).  SHA-3 the engine adds to the library's digests.
bool unknownDigest(const std::string& xml) {
    const std::string method = "DigestMethod Algorithm=\"";
    for (std::size_t at = xml.find(method); at != std::string::npos;
         at = xml.find(method, at + 1)) {
        const std::string uri =
            xml.substr(at + method.size(), xml.find('"', at + method.size()) - at - method.size());
        for (const char* name : {"ripemd160", "gostr3411"}) {
            if (uri.find(name) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class XPathTransformsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        startEngine();
        std::string why;
        ASSERT_NE(engineXPathModuleFrom(kLibraryDir, why), nullptr) << why;
    }
    static void TearDownTestSuite() { stopEngine(); }

    DOMDocument* parse(const std::string& xml) {
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                         "vector");
        parser_.parser().parse(input);
        return parser_.parser().getDocument();
    }

    // One digest verdict per reference of the document's first signature, as verification
    // prepares them.
    static std::string verdicts(DOMDocument* document) {
        xercesc::DOMNodeList* found = document->getElementsByTagNameNS(
            XmlText("http://www.w3.org/2000/09/xmldsig#"), XmlText("Signature"));
        if (found->getLength() == 0) {
            return "no signature";
        }
        auto* element = static_cast<xercesc::DOMElement*>(found->item(0));
        XSECProvider provider;
        DSIGSignature* signature = provider.newSignatureFromDOM(document, element);
        std::string result;
        try {
            {
                const XPointerTransformsHidden hidden(*element);
                signature->load();
            }
            supplyXPathTransforms(*signature);
            supplyBase64Transforms(*signature);
            supplyEnvelopedTransforms(*signature);
            supplyCanonicalTransforms(*signature);
            DSIGReferenceList* references = signature->getReferenceList();
            for (DSIGReferenceList::size_type i = 0; i < references->getSize(); ++i) {
                try {
                    result += references->item(i)->checkHash() ? '1' : '0';
                } catch (...) {
                    result += 'E';
                }
            }
        } catch (...) {
            result = "load failed";
        }
        provider.releaseSignature(signature);
        return result;
    }

    ScratchDir scratch_;
    SafeParser parser_;
};

TEST_F(XPathTransformsTest, EveryVectorWithXPathDigestsItsReferences) {
    int checked = 0;
    for (const char* folder : {"merlin-xmldsig-twenty-three", "aleksey-xmldsig-01",
                               "phaos-xmldsig-three", "xmldsig11-interop-2012"}) {
        for (const auto& entry : fs::directory_iterator(kVectors / folder)) {
            const std::string xml = readFile(entry.path());
            // Remote references would go to the network.
            if (entry.path().extension() != ".xml" || xml.find("URI=\"http") != std::string::npos ||
                (xml.find("REC-xpath-19991116\"") == std::string::npos &&
                 xml.find("xmldsig-filter2\"") == std::string::npos &&
                 xml.find("xmldsig-more/xptr\"") == std::string::npos)) {
                continue;
            }
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            SCOPED_TRACE(name);
            fs::current_path(entry.path().parent_path());  // detached references beside it
            DOMDocument* document = parse(xml);
            ASSERT_NE(document, nullptr);
            registerIdAttributes(document);
            const std::string result = verdicts(document);
            const auto exception = kExceptions.find(name);
            if (exception != kExceptions.end()) {
                EXPECT_EQ(result, exception->second);
            } else if (unknownDigest(xml)) {
                EXPECT_EQ(result, "E");
            } else {
                EXPECT_FALSE(result.empty());
                EXPECT_EQ(result, std::string(result.size(), '1'));
            }
            ++checked;
        }
    }
    fs::current_path(scratch_.path());
    EXPECT_GT(checked, 60);
}

}  // namespace
}  // namespace notar2::test
