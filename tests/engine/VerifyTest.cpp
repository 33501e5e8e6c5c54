// Verification through the engine's `verifySignature` export: the edge cases of the status
// string and codes, signatures made by xmlsec1, and hostile documents.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "SigningTest.h"
#include "httpd/CrlServer.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

// Written without white space between the elements, because the tests search the signed text for
// exact pieces such as "<b>beta</b>".
constexpr const char* kDocument = "<root><a>alpha</a><b>beta</b></root>";
constexpr const char* kDsig = "http://www.w3.org/2000/09/xmldsig#";

// The same text with one character of the signature value changed.
std::string changedSignatureValue(std::string text) {
    // The text must contain this tag. The character after it is the first of the Base64 value, and
    // it becomes 'A', or 'B' if it was 'A' already, so the text is sure to change while staying
    // valid Base64 of the same length. Verification then fails on the value itself and not on
    // decoding it.
    const std::string tag = "<ds:SignatureValue>";
    const auto at = text.find(tag) + tag.size();
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
}

// Fixture for the verification tests: signedDocument() makes a signed file, a test may alter its
// text, and verifyFile() reduces the engine's answer to a code and a status string.
class VerifyTest : public SigningTest {
  protected:
    void SetUp() override {
        SigningTest::SetUp();
        document_ = scratch_.write("doc.xml", kDocument);
    }

    // A signed copy of the document, detached over <a>, saved as `name`.
    fs::path signedDocument(const std::string& name, bool hmac) {
        // "0;X;" selects the first child of the root, <a>, which the engine marks with the Id
        // "data1"; the hostile cases below search for exactly that form. If signing fails, the
        // expectation records it and an empty file is written, unless a document came back all the
        // same.
        const EngineResult result =
            engine_.sign(request(document_.c_str(), SIG_TYPE_DETACHED, "0;X;", hmac));
        EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
        return scratch_.write(name, result.xml() != nullptr ? result.xml() : "");
    }

    // The status has four characters. The cases below show the third answering for the signature
    // itself, the second dropping to 0 when the chain is incomplete, and the fourth turning from X
    // to 1 once revocation is checked. An X marks a part not looked at, so signatures without a
    // certificate begin with XX.
    struct Verdict {
        int error;
        std::string status;
    };
    // Verifies one file, by default with no password and no revocation check. The request holds
    // pointers to the path and the password, so both must live until the call returns, which the
    // parameters do.
    Verdict verifyFile(const fs::path& file, const char* password = nullptr, bool crl = false) {
        NOTAR_PROP prop = makeRequest(file.c_str(), 0);
        prop.hmacPassword = password;
        prop.bCheckCRL = crl ? 1 : 0;
        prop.bShowDlg = 1;  // no window without a display; must change nothing
        const EngineResult result = engine_.verify(prop);
        // Verification gives back no document, and checking that here covers each call the tests
        // make through this helper.
        EXPECT_EQ(result.xml(), nullptr);
        return {result.error(), result.status() != nullptr ? result.status() : ""};
    }

    fs::path document_;
};

// One good signature and its variants. The first two digits stay 11 when content or value is
// changed, because the certificate is still found and trusted; only the third falls to 0.
TEST_F(VerifyTest, CertificateSignatures) {
    const fs::path signedFile = signedDocument("signed.xml", false);
    const std::string text = scratch_.read("signed.xml");
    struct Case {
        const char* name;
        std::string content;
        int error;
        const char* status;
    };
    // A document without a signature, -9, and text that is not XML, -7, differ in code but share
    // the status XX0X, so callers need the code to tell them apart.
    const Case kCases[] = {
        {"valid, revocation not checked", text, 1, "111X"},
        {"content changed", replaced(text, ">alpha<", ">alphA<"), -12, "110X"},
        {"signature value changed", changedSignatureValue(text), -12, "110X"},
        {"no signature", kDocument, -9, "XX0X"},
        {"not XML", "plain text, no markup", -7, "XX0X"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Verdict verdict = verifyFile(scratch_.write("case.xml", c.content));
        EXPECT_EQ(verdict.error, c.error) << engine_.errorMessage();
        EXPECT_EQ(verdict.status, c.status);
    }
    // A file that does not exist and a request with no file name get the same code as text that
    // cannot be parsed.
    EXPECT_EQ(verifyFile(scratch_.path() / "absent.xml").error, -7);
    const EngineResult unnamed = engine_.verify(makeRequest(nullptr, 0));
    EXPECT_EQ(unnamed.error(), -7);
}

TEST_F(VerifyTest, IncompleteChainStillReportsTheSignatureValue) {
    const fs::path signedFile = signedDocument("signed.xml", false);
    // Removed only after signing, so the signature is made with a whole chain. Without the
    // intermediate there is no path from the signer to the root, which gives -22 and a 0 in second
    // place, while the third character still says that the value is right.
    fs::remove(store_.root() / "CA" / "intermediate.pem");
    const Verdict verdict = verifyFile(signedFile);
    EXPECT_EQ(verdict.error, -22);
    EXPECT_EQ(verdict.status, "101X");
}

// Serves a revocation list from this machine, signs with a certificate that points to it, and
// verifies the same file with and without the check.
TEST_F(VerifyTest, RevocationCheckedAgainstACrlOnLoopback) {
    CrlServer server;
    // The server's port is part of the name, which keeps runs that go on at the same time from
    // sharing a file name.
    const std::string path = "verify-" + std::to_string(server.port()) + ".crl";
    server.serve(path, makeCrl(crlOf(hierarchy_.intermediate)));
    const TestCertificate withCrl =
        hierarchy_.issue(withPoints(named("Checked Signer"), {{server.url(path)}}));
    store_.addToMy(withCrl, "checked");
    // Selects the signing certificate by thumbprint. It has to be set before signedDocument() is
    // called, and the certificate must be in the store by then.
    setenv("NOTAR2_CERT", withCrl.thumbprintHex().c_str(), 1);
    const fs::path signedFile = signedDocument("signed.xml", false);

    const Verdict checked = verifyFile(signedFile, nullptr, true);
    EXPECT_EQ(checked.error, 1) << engine_.errorMessage();
    // The fourth character is 1 because the list was consulted and does not name the signer. The
    // same file without the check gives X there.
    EXPECT_EQ(checked.status, "1111");
    EXPECT_EQ(verifyFile(signedFile, nullptr, false).status, "111X");
    // Clears a file of the list's name from the bin directory beside the library's, which lies
    // outside the scratch directory. If no such file exists, remove() does nothing.
    fs::remove(fs::path(NOTAR2_LIBRARY_DIR).parent_path() / "bin" / path);
}

// HMAC signatures use a shared password and no certificate, so the first two characters stay X. A
// wrong password gives -12, the code of a failed signature, while a missing or empty one gives -43
// because nothing could be computed.
TEST_F(VerifyTest, HmacSignatures) {
    const fs::path signedFile = signedDocument("signed.xml", true);
    const struct {
        const char* name;
        const char* password;
        int error;
        const char* status;
    } kCases[] = {
        {"right password", kPassword, 1, "XX1X"},
        {"wrong password", "wrong", -12, "XX0X"},
        {"no password, the prompt answers nothing", nullptr, -43, "XX0X"},
        {"empty password is no password", "", -43, "XX0X"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Verdict verdict = verifyFile(signedFile, c.password);
        EXPECT_EQ(verdict.error, c.error);
        EXPECT_EQ(verdict.status, c.status);
    }
}

TEST_F(VerifyTest, OnlyTheFirstSignatureAndItsCertificateCount) {
    // The document signed by the signer, then again by a certificate that has expired.
    const fs::path once = signedDocument("once.xml", false);
    // Valid from 20 hours ago until one hour ago, so it has expired by the time it signs.
    const TestCertificate expired =
        hierarchy_.issue(validFor(named("Expired Signer"), -20 * kHour, -kHour));
    store_.addToMy(expired, "expired");
    // Changed only after the first signature was made, so the two signatures come from different
    // certificates.
    setenv("NOTAR2_CERT", expired.thumbprintHex().c_str(), 1);
    // Signs <b>, the second child, so the element the first signature covers is left as it was.
    NOTAR_PROP again = request(once.c_str(), SIG_TYPE_DETACHED, "1;X;", false);
    // A different Id, because the first signature has already marked its element "data1" and two
    // equal Ids would make the references ambiguous.
    again.cURIId = "second";
    const EngineResult twice = engine_.sign(again);
    // Fatal, since the next line builds a string from this pointer. It asks only for a document
    // and not for code 1, as the signer's certificate has expired.
    ASSERT_NE(twice.xml(), nullptr) << engine_.errorMessage();
    const fs::path file = scratch_.write("twice.xml", twice.xml());
    const Verdict verdict = verifyFile(file);
    EXPECT_EQ(verdict.error, 1) << engine_.errorMessage();
    EXPECT_EQ(verdict.status, "111X") << "the first signer's certificate";
}

// Signatures made by xmlsec1 from templates: the methods and forms other tools use.
class XmlsecInteropTest : public VerifyTest {
  protected:
    // Writes the private key and the detached content that the templates refer to. xmlsecSign()
    // also reads signer.pem or hmac.key from the same directory, so these must be there before it
    // is called.
    void SetUp() override {
        VerifyTest::SetUp();
        scratch_.write("signer.key", signer_.keyPem());
        scratch_.write("data.txt", "detached content\n");
    }

    // Signs `templ` with xmlsec1; the signed file.
    fs::path xmlsecSign(const std::string& templ, bool hmac, bool keyValueOnly = false) {
        const fs::path input = scratch_.write("template.xml", templ);
        // A fixed name: each call overwrites the previous output, so a case must finish with its
        // file before the next one signs.
        const fs::path output = scratch_.path() / "xmlsec-signed.xml";
        // Without a DTD, xmlsec1 does not know which attributes are identifiers. The two --id-attr
        // options declare Id as one on Object and on a, and a reference such as "#obj" could not
        // be resolved otherwise.
        std::vector<std::string> argv = {"xmlsec1",      "--sign", "--output",     output.string(),
                                         "--id-attr:Id", "Object", "--id-attr:Id", "a"};
        if (hmac) {
            argv.insert(argv.end(), {"--hmackey", (scratch_.path() / "hmac.key").string()});
        } else if (keyValueOnly) {
            // The key is loaded without a certificate, so xmlsec1 can describe it in KeyInfo only
            // by its value. The branch below joins key and certificate with a comma, which is how
            // xmlsec1 takes both and can fill X509Data.
            argv.insert(argv.end(), {"--privkey-pem", (scratch_.path() / "signer.key").string()});
        } else {
            argv.insert(argv.end(),
                        {"--privkey-pem", (scratch_.path() / "signer.key").string() + "," +
                                              (scratch_.path() / "signer.pem").string()});
        }
        // Allows the three forms of reference the templates use: the empty URI, an Id in the same
        // document and a local file. The input file must come last, after all the options.
        argv.insert(argv.end(),
                    {"--enabled-reference-uris", "empty,same-doc,local", input.string()});
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return output;
    }
};

// Builds an unsigned signature element whose DigestValue and SignatureValue are empty, for xmlsec1
// to fill in. The arguments are pasted in as text, so they must be well-formed markup using the ds
// prefix declared here; transforms, key information and object may be empty. The parts follow the
// order XML Signature sets: SignedInfo, SignatureValue, KeyInfo, Object.
std::string signatureTemplate(const std::string& method, const std::string& digest,
                              const std::string& reference, const std::string& transforms,
                              const std::string& keyInfo, const std::string& object = "") {
    return "<ds:Signature xmlns:ds=\"" + std::string(kDsig) +
           "\"><ds:SignedInfo>"
           "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>"
           "<ds:SignatureMethod Algorithm=\"" +
           method +
           "\"/>"
           "<ds:Reference URI=\"" +
           reference + "\">" + transforms + "<ds:DigestMethod Algorithm=\"" + digest +
           "\"/><ds:DigestValue/></ds:Reference>"
           "</ds:SignedInfo><ds:SignatureValue/>" +
           keyInfo + object + "</ds:Signature>";
}

TEST_F(XmlsecInteropTest, SignaturesOfAnotherToolVerify) {
    const std::string rsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
    const std::string rsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    const std::string hmacSha1 = "http://www.w3.org/2000/09/xmldsig#hmac-sha1";
    const std::string sha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
    const std::string sha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
    const std::string x509 = "<ds:KeyInfo><ds:X509Data/></ds:KeyInfo>";
    const std::string keyValue = "<ds:KeyInfo><ds:KeyValue/></ds:KeyInfo>";
    // Leaves the signature element out of the digest. Without it, writing the digest and signature
    // values into the document would change the very content they were computed from.
    const std::string enveloped =
        "<ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2000/09/"
        "xmldsig#enveloped-signature\"/></ds:Transforms>";
    const std::string object = "<ds:Object Id=\"obj\"><payload>carried</payload></ds:Object>";
    // The file lies in the same directory as the signed document. That is needed, since the engine
    // refuses references outside the document's folder, as HostileDocumentsFailCleanly shows.
    const std::string detachedFile = "file://" + (scratch_.path() / "data.txt").string();

    // A null tamperFrom means the signed content is outside the document, so data.txt is changed
    // instead of the signed file.
    struct Case {
        const char* name;
        std::string document;
        bool hmac;
        bool keyValueOnly;
        const char* status;
        const char* tamperFrom;
        const char* tamperTo;
    };
    // Each case is verified twice, first as signed and then with one letter of the signed content
    // changed. A bare key value gives the same XX1X as an HMAC: the signature is right, but there
    // is no certificate to judge.
    const Case kCases[] = {
        {"enveloped, RSA-SHA256",
         "<root><a Id=\"a1\">alpha</a>" +
             signatureTemplate(rsaSha256, sha256, "", enveloped, x509) + "</root>",
         false, false, "111X", ">alpha<", ">alphA<"},
        {"enveloping, RSA-SHA1", signatureTemplate(rsaSha1, sha1, "#obj", "", x509, object), false,
         false, "111X", ">carried<", ">carriEd<"},
        {"detached file, RSA-SHA256", signatureTemplate(rsaSha256, sha256, detachedFile, "", x509),
         false, false, "111X", nullptr, nullptr},
        {"enveloped, HMAC-SHA1",
         "<root><a>alpha</a>" + signatureTemplate(hmacSha1, sha1, "", enveloped, "") + "</root>",
         true, false, "XX1X", ">alpha<", ">alphA<"},
        {"key value without certificate",
         "<root><a>alpha</a>" + signatureTemplate(rsaSha256, sha256, "", enveloped, keyValue) +
             "</root>",
         false, true, "XX1X", ">alpha<", ">alphA<"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The detached case overwrites this file when it tampers, so it is restored before each
        // signing and the digest is taken from the original content.
        scratch_.write("data.txt", "detached content\n");
        const fs::path signedFile = xmlsecSign(c.document, c.hmac, c.keyValueOnly);
        const Verdict verdict = verifyFile(signedFile, c.hmac ? kPassword : nullptr);
        EXPECT_EQ(verdict.error, 1) << engine_.errorMessage() << "\n"
                                    << scratch_.read("xmlsec-signed.xml");
        EXPECT_EQ(verdict.status, c.status);

        // Read before the tampering, which writes back to the same path, so signedFile then names
        // the changed document.
        const std::string signedText = scratch_.read("xmlsec-signed.xml");
        if (c.tamperFrom != nullptr) {
            scratch_.write("xmlsec-signed.xml", replaced(signedText, c.tamperFrom, c.tamperTo));
        } else {
            scratch_.write("data.txt", "detached contenT\n");
        }
        // -12 says the signature was processed and found not to match. The earlier result of 1 for
        // the same file shows that the changed letter is the cause.
        EXPECT_EQ(verifyFile(signedFile, c.hmac ? kPassword : nullptr).error, -12);
    }
}

TEST_F(VerifyTest, HostileDocumentsFailCleanly) {
    // An HMAC signature keeps certificates and trust out of the cases, so their codes depend on
    // the document alone.
    const fs::path signedFile = signedDocument("signed.xml", true);
    const std::string text = scratch_.read("signed.xml");

    // A detached reference to a file outside the document's folder, in an otherwise valid
    // signature: the engine will not read it.
    ScratchDir elsewhere;
    const fs::path outside = elsewhere.write("outside.txt", "not the document's business");
    const EngineResult foreign =
        engine_.sign(request(outside.c_str(), SIG_TYPE_DETACHED, nullptr, true));
    // Signing may read a file from any folder; it is verification that refuses it. The code must
    // be 1 here, or the case would fail for a reason other than the refusal.
    ASSERT_EQ(foreign.error(), 1);
    const std::string outsideReference = foreign.xml();

    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    // Each round declares an entity with ten spaces as its value and then replaces them with ten
    // references to the entity before. Ten spaces in a row occur nowhere else in the text, so the
    // placeholder is found exactly. The size grows tenfold per level: l1 holds 10 times "lol", l9
    // holds 10^9 of them, or 3 billion characters from a short document.
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string(10, ' ') + "\">";
        std::string body;
        for (int j = 0; j < 10; ++j) {
            body += "&l" + std::to_string(i - 1) + ";";
        }
        laughs = replaced(laughs, std::string(10, ' '), body);
    }
    // Declaring the entities expands nothing; this one reference sets off the whole growth.
    laughs += "]><r>&l9;</r>";
    // Reserves the full size first, as the deep nesting case appends a million pieces, about 3 MB
    // of opening tags and 4 MB of closing ones.
    const auto repeated = [](const std::string& piece, int times) {
        std::string out;
        out.reserve(piece.size() * static_cast<std::size_t>(times));
        for (int i = 0; i < times; ++i) {
            out += piece;
        }
        return out;
    };
    // A reference given a transform of its own, ahead of its digest method.
    const auto withTransform = [&text](const std::string& transform) {
        // Transforms must come before DigestMethod within a reference, so the new element goes
        // directly in front of it.
        return replaced(text, "<ds:DigestMethod",
                        "<ds:Transforms>" + transform + "</ds:Transforms><ds:DigestMethod");
    };

    // The codes group the outcomes: -7 when the document itself cannot be loaded, -10 when the
    // signature or its reference is refused, and -12 when it was evaluated and does not match. The
    // moved element is the one case that verifies, since the reference follows the Id and not the
    // position.
    const struct {
        const char* name;
        std::string content;
        int error;
    } kCases[] = {
        {"external entity",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + outside.string() + "\">]><r>&x;</r>", -7},
        {"entity expansion", laughs, -7},
        {"reference to a file outside the folder", outsideReference, -10},
        // Fetched as any web reference is, within the download time-outs; the address is
        // reserved for documentation and reaches nothing.
        {"reference to a web address off this machine",
         replaced(outsideReference, "file://" + outside.string(), "http://192.0.2.1/outside.txt"),
         -10},
        // Refused before the library's check of the reference, which would lose memory.
        {"digest value that is no Base64",
         std::regex_replace(text, std::regex("<ds:DigestValue>[^<]*<"),
                            "<ds:DigestValue>/xja8szGCpiWzmBbLS/Y6+uo=5Vo=<"),
         -10},
        {"truncated HMAC output",
         replaced(text, "xmldsig#hmac-sha1\"/>",
                  "xmldsig#hmac-sha1\"><ds:HMACOutputLength>80</ds:HMACOutputLength>"
                  "</ds:SignatureMethod>"),
         -10},
        {"duplicate Id", replaced(text, "<b>beta</b>", "<b Id=\"data1\">alpha</b>"), -12},
        // The signature covers the element, wherever it stands.
        {"referenced element moved",
         replaced(replaced(text, "<a Id=\"data1\">alpha</a>", ""), "<b>beta</b>",
                  "<b>beta<a Id=\"data1\">alpha</a></b>"),
         1},
        // Stopped at the nesting limit, not walked a million levels deep.
        {"deep nesting", "<r>" + repeated("<a>", 1000000) + repeated("</a>", 1000000) + "</r>", -7},
        {"XSLT transform",
         withTransform("<ds:Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xslt-19991116\">"
                       "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                       "version=\"1.0\"><xsl:template match=\"/\"><xsl:copy-of "
                       "select=\"document('file:///etc/passwd')\"/></xsl:template></xsl:stylesheet>"
                       "</ds:Transform>"),
         -10},
        // Evaluated within the XPath limits (XPathVerifyTest); the transform added changes
        // SignedInfo, so the value does not verify.
        {"XPath transform",
         withTransform("<ds:Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\">"
                       "<ds:XPath>count(//. | //@*) &gt; 0</ds:XPath></ds:Transform>"),
         -12},
    };
    // These two checks make sure the pieces that the cases replace are really in the signed text.
    // If the engine wrote them differently, a replacement would find nothing and the case would
    // verify an unaltered document.
    ASSERT_NE(outsideReference.find("file://" + outside.string()), std::string::npos);
    ASSERT_NE(text.find("<a Id=\"data1\">alpha</a><b>beta</b>"), std::string::npos);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The password is the right one each time, so a failure comes from the document and not
        // from the key.
        const Verdict verdict = verifyFile(scratch_.write("hostile.xml", c.content), kPassword);
        EXPECT_EQ(verdict.error, c.error) << engine_.errorMessage();
        // The third character must agree with the code: 1 for the single case that verifies, 0 for
        // the others, including those stopped before a signature was looked at.
        EXPECT_EQ(verdict.status[2], c.error == 1 ? '1' : '0');
    }
}

}  // namespace
}  // namespace notar2::test
