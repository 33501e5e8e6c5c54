/*
 * Gives each signing test its keys and certificates, builds the requests, and checks the signed
 * XML with outside programs and with the engine itself. SetUp writes the key files under fixed
 * names that verify later hands to the outside programs, so the names must agree in both places.
 * verify may first rewrite the XML as text to suit the chosen program. The string helpers search
 * for literal tags, so they depend on the prefixes and attribute order of the signed XML.
 */
#include "SigningTest.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <regex>

namespace notar2::test {

void SigningTest::SetUp() {
    hierarchy_.install(store_);
    signer_ = hierarchy_.issue(named("Signer"));
    store_.addToMy(signer_, "signer");
    setenv("NOTAR2_CERT", signer_.thumbprintHex().c_str(), 1);
    scratch_.write("root.pem", hierarchy_.root.pem());
    scratch_.write("intermediate.pem", hierarchy_.intermediate.pem());
    scratch_.write("signer.pem", signer_.pem());
    // The same password that request and expectEngineVerifies hand to the engine, so both sides
    // check with one key.
    scratch_.write("hmac.key", kPassword);
    ASSERT_TRUE(engine_.complete()) << engine_.loadError();
}

NOTAR_PROP SigningTest::request(const char* fileNames, int type, const char* nodePaths,
                                bool hmac) const {
    NOTAR_PROP prop = makeRequest(fileNames, type, nodePaths);
    prop.hmacPassword = hmac ? kPassword : nullptr;
    return prop;
}

namespace {

// An enveloping signature whose Objects (outside the signature's namespace, which xmlsec1
// refuses inside a signature) stand beside it instead, below a new document element that
// declares the signature's namespaces again: what the references cover canonicalises the same.
std::string withObjectsBesideTheSignature(const std::string& xml) {
    // The first match is the Signature's own start tag: SignatureMethod and SignatureValue begin
    // with the same text but stand inside it.
    const auto start = xml.find("<ds:Signature");
    const auto end = xml.rfind("</ds:Signature>");
    if (start == std::string::npos || end == std::string::npos) {
        return xml;
    }
    std::string declarations;
    const std::regex declaration(R"( xmlns(:\w+)?="[^"]*")");
    const std::string startTag = xml.substr(start, xml.find('>', start) - start);
    for (auto it = std::sregex_iterator(startTag.begin(), startTag.end(), declaration);
         it != std::sregex_iterator(); ++it) {
        declarations += it->str();
    }
    std::string signature = xml.substr(start, end - start);
    std::string objects;
    // Each round cuts out the Object it found, so searching again from the start ends once none is
    // left. The 9 is the length of "</Object>"; a ds:Object does not match and stays in the
    // signature.
    for (std::size_t open; (open = signature.find("<Object")) != std::string::npos;) {
        const std::size_t close = signature.find("</Object>", open) + 9;
        objects += signature.substr(open, close - open);
        signature.erase(open, close - open);
    }
    return xml.substr(0, start) + "<beside" + declarations + ">" + signature + "</ds:Signature>" +
           objects + "</beside>" + xml.substr(end + 15);
}

}  // namespace

ProgramRun SigningTest::verify(const std::string& xml, Verifier verifier, bool hmac,
                               const std::vector<std::string>& idElements,
                               const std::string& fileName) {
    std::string text = xml;
    std::vector<std::string> ids = idElements;
    if (verifier == Verifier::Dsig && !dsigVerifierScript()) {
        if (!secondVerifierSkipNoted_) {
            std::cout << "[   NOTE   ] second verifier skipped: it is not beside the "
                         "repository; checked with xmlsec1 alone\n";
            RecordProperty("second_verifier", "skipped");
            secondVerifierSkipNoted_ = true;
        }
        text = withObjectsBesideTheSignature(text);
        // The moved Objects still carry the Ids that references point to, so xmlsec1 must be told
        // of them.
        ids.emplace_back("Object");
        verifier = Verifier::Xmlsec;
    }
    if (verifier == Verifier::XmlsecRenamedObject) {
        std::string renamed;
        for (std::size_t at = 0;;) {
            const auto open = text.find("<Object", at);
            const auto close = text.find("</Object>", at);
            // npos is the largest value, so min picks the nearer tag, or the only one left, and
            // gives npos only when both are gone. The 7 and 9 below are the lengths of the two old
            // tags.
            const auto next = std::min(open, close);
            if (next == std::string::npos) {
                renamed += text.substr(at);
                break;
            }
            renamed += text.substr(at, next - at) + (next == open ? "<ds:Object" : "</ds:Object>");
            at = next + (next == open ? 7 : 9);
        }
        text = renamed;
    }
    const auto file = scratch_.write(fileName, text);
    if (verifier == Verifier::Pss) {
        return pssVerify(file, scratch_.path() / "signer.pem");
    }
    if (verifier == Verifier::Dsig) {
        return dsigVerify(file, hmac ? std::vector<std::string>{"--hmac", "hmac.key"}
                                     : std::vector<std::string>{"--cert", "signer.pem"});
    }
    std::vector<std::string> options = {"--enabled-reference-uris", "empty,same-doc,local,remote"};
    if (hmac) {
        options.insert(options.end(), {"--hmackey", "hmac.key"});
    } else {
        // signer.pem is not passed, so xmlsec1 has to find the signer's certificate in the
        // signature; the intermediate only helps to build the chain up to the root.
        options.insert(options.end(),
                       {"--trusted-pem", "root.pem", "--untrusted-pem", "intermediate.pem"});
    }
    // Without a DTD, xmlsec1 does not know which attributes are Ids, and a "#..." reference would
    // not resolve.
    for (const auto& name : ids) {
        options.insert(options.end(), {"--id-attr:Id", name});
    }
    return xmlsecVerify(file, options);
}

void SigningTest::expectEngineVerifies(const std::string& xml, bool hmac) {
    const auto file = scratch_.write("round-trip.xml", xml);
    NOTAR_PROP prop = makeRequest(file.c_str(), 0);
    prop.hmacPassword = hmac ? kPassword : nullptr;
    const EngineResult result = engine_.verify(prop);
    EXPECT_EQ(result.error(), 1) << "the engine's own verification: " << engine_.errorMessage();
    EXPECT_STREQ(result.status(), hmac ? "XX1X" : "111X");
}

// When `from` is absent the text comes back unchanged, with no sign of it.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::vector<std::string> referenceUris(const std::string& xml) {
    std::vector<std::string> uris;
    // Matches only where URI is the first attribute; escaped characters in the value stay escaped.
    const std::regex reference("<ds:Reference URI=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), reference);
         it != std::sregex_iterator(); ++it) {
        uris.push_back((*it)[1]);
    }
    return uris;
}

// gtest allows only letters, digits and underscores here. "a b" and "a-b" both become "a_b", so
// descriptions used together must differ in more than punctuation.
std::string caseName(const char* description) {
    std::string name;
    for (const char* p = description; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

}  // namespace notar2::test
