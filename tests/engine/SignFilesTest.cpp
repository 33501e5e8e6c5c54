// Signing files and URLs through the engine's `sign` export: one file detached or enveloping,
// several files, and web resources served on 127.0.0.1.  Every signature made is checked by
// an independent verifier and must fail there once the signed bytes change.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "SigningTest.h"
#include "httpd/CrlServer.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

// The Object elements' attributes and text, in document order.
struct ObjectElement {
    // Holds what stands between the name Object and the end of the start tag, the leading space
    // included and the slash of an empty element left out. The tests compare it as a whole string,
    // so the order of the attributes and their spacing count too.
    std::string attributes;
    // Stays empty for an element written as an empty tag; otherwise it runs up to the next closing
    // Object tag, so an Object nested in another would cut it short.
    std::string text;
};

// Plain searches: a regular expression would recurse once per character of a large file.
std::vector<ObjectElement> objects(const std::string& xml) {
    std::vector<ObjectElement> found;
    // A closing tag has a slash after its angle bracket and so does not match. Going on from start
    // + 1 is enough to leave the tag just found behind.
    for (auto start = xml.find("<Object"); start != std::string::npos;
         start = xml.find("<Object", start + 1)) {
        const auto tagEnd = xml.find('>', start);
        const bool empty = xml[tagEnd - 1] == '/';
        ObjectElement object;
        // The 7 is the length of the opening bracket plus "Object". For an empty tag whose only
        // attribute is Id="a", tagEnd is 15 and the length is 15 - 0 - 7 - 1 = 7, which is the
        // attribute with its leading space and without the slash.
        object.attributes = xml.substr(start + 7, tagEnd - start - 7 - (empty ? 1 : 0));
        if (!empty) {
            object.text = xml.substr(tagEnd + 1, xml.find("</Object>", tagEnd) - tagEnd - 1);
        }
        found.push_back(object);
    }
    return found;
}

std::string withoutWhitespace(std::string text) {
    // The lambda takes an unsigned char because std::isspace is undefined for negative values,
    // which a plain char may hold. remove_if only moves the kept characters forward; erase then
    // cuts off what is left behind them.
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

std::string base64Of(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes after the text. The 11 bytes of notes.txt need 4 * (13 / 3) + 1 = 17.
    // Empty input still needs that one byte.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    // The returned length does not count the NUL, so this drops it; otherwise comparisons with
    // text taken from the XML would fail on an extra character.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

class SignFilesTest : public SigningTest {
  protected:
    // This overrides the base's SetUp, so the base has to be called by hand, and first, before the
    // files of this fixture are written.
    void SetUp() override {
        SigningTest::SetUp();
        // The content matters beyond this line: SeveralFilesEnveloping looks for its Base64 form
        // in the signed text, and OneFileDetached rewrites the file with one letter changed.
        text_ = scratch_.write("notes.txt", "first file\n");
        other_ = scratch_.write("report.pdf", "%PDF-1.4 not really\n");
        // The node paths in the tests count elements from zero in this document: under root, a is
        // 0 and b is 1; under b, b0 is 0 and b1 is 1.
        xml_ =
            scratch_.write("doc.xml", "<root><a>alpha</a><b><b0>zero</b0><b1>one</b1></b></root>");
    }

    // Signs and expects success; the signed text.
    std::string signOk(const NOTAR_PROP& prop) {
        // A failure is recorded but does not stop the test, since the ASSERT macros cannot be used
        // in a function that returns a value. A null text becomes an empty string, so the checks
        // that follow fail instead of reading through a null pointer.
        const EngineResult result = engine_.sign(prop);
        EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
        return result.xml() != nullptr ? result.xml() : "";
    }

    // Here ids names the elements that carry a referenced Id. The verifier's output and the XML
    // are added to the message, as an exit code alone would not say which reference failed.
    void expectVerifies(const std::string& xml, Verifier verifier, bool hmac,
                        const std::vector<std::string>& ids = {}) {
        const ProgramRun run = verify(xml, verifier, hmac, ids);
        EXPECT_EQ(run.exitCode, 0) << run.output << "\n" << xml;
    }
    // Accepts whatever non-zero exit code comes back, including that of a verifier that could not
    // do its work. It proves something only next to a check that the unchanged text verifies with
    // the same verifier and ids.
    void expectFails(const std::string& xml, Verifier verifier, bool hmac,
                     const std::vector<std::string>& ids = {}) {
        EXPECT_NE(verify(xml, verifier, hmac, ids, "changed.xml").exitCode, 0)
            << "verified after a change:\n"
            << xml;
    }

    fs::path text_;
    fs::path other_;
    fs::path xml_;
};

TEST_F(SignFilesTest, OneFileDetached) {
    // Both kinds of key go through the same request, so the differences checked below come from
    // the key alone.
    for (const bool hmac : {true, false}) {
        SCOPED_TRACE(hmac ? "password" : "certificate");
        NOTAR_PROP prop = request(text_.c_str(), SIG_TYPE_DETACHED, nullptr, hmac);
        prop.bShowDlg = 1;
        const EngineResult result = engine_.sign(prop);
        ASSERT_EQ(result.error(), 1);
        const std::string xml = result.xml();
        // With a password no certificate is involved and the status keeps its four X; a
        // certificate that passes its checks sets the first two positions to 1.
        EXPECT_STREQ(result.status(), hmac ? "XXXX" : "11XX");
        EXPECT_EQ(referenceUris(xml), std::vector<std::string>{"file://" + text_.string()});
        // Both sides are booleans, so this fails in either direction: a certificate missing from
        // an RSA signature, or one present beside a password.
        EXPECT_EQ(xml.find("<ds:X509Certificate>") != std::string::npos, !hmac);
        EXPECT_NE(xml.find(hmac ? "#hmac-sha1" : "#rsa-sha1"), std::string::npos);
        // A detached signature refers to the file by its URI and carries no copy of it.
        EXPECT_EQ(xml.find("<Object"), std::string::npos);
        expectVerifies(xml, Verifier::Xmlsec, hmac);
        expectEngineVerifies(xml, hmac);
    }
    // The file is the signed content: changing it breaks the signature.
    const std::string xml = signOk(request(text_.c_str(), SIG_TYPE_DETACHED, nullptr, true));
    // The signed text stays as it is and only the file on disk changes, keeping its length. The
    // verifier reads the file again through the reference and gets another digest.
    scratch_.write("notes.txt", "first filE\n");
    expectFails(xml, Verifier::Xmlsec, true);
}

TEST_F(SignFilesTest, OneFileEnveloping) {
    struct Case {
        const char* name;
        std::string content;
        const char* mimeType;
    };
    // More than two pieces of 1,024,000 bytes: 2,048,000 bytes and 552,000 left over. Since
    // 1,024,000 leaves a remainder of 1 when divided by 3, encoding the pieces separately would
    // put padding in the middle of the text.
    std::string large(2600000, '\0');
    // One byte over 9 MiB, which is a multiple of three, so the last group holds a single byte and
    // the encoding ends in two padding characters.
    std::string huge(9 * 1024 * 1024 + 1, '\0');
    // The seed is fixed and the output of mt19937 is laid down by the standard, so a failure can
    // be repeated with the same bytes. The cast below keeps the low byte of each number.
    std::mt19937 random(7);
    for (std::string* bytes : {&large, &huge}) {
        for (char& c : *bytes) {
            c = static_cast<char>(random());
        }
    }
    // The expected type follows the extension without regard to case, so large.PDF is
    // application/pdf; a name without an extension gives "Unknown". The empty file checks that an
    // Object with no content is still signed and verifiable.
    const Case kCases[] = {
        {"notes.txt", "first file\n", "text/plain"},
        {"empty.bin", "", "application/octet-stream"},
        {"large.PDF", large, "application/pdf"},  // more than one piece of 1,024,000 bytes
        // Encoded on a second thread, and handed over where it was written, the signature's
        // start put before it in its block.
        {"huge.bin", huge, "application/octet-stream"},
        {"data.XML", "<a>upper-case extension is no XML here</a>", "text/xml"},
        {"noextension", "plain", "Unknown"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch_.write(c.name, c.content);
        const std::string xml = signOk(request(file.c_str(), SIG_TYPE_ENVELOPING, nullptr, true));
        EXPECT_EQ(referenceUris(xml), std::vector<std::string>{"#data1"});
        // The base64 transform makes the verifier decode the Object's text before taking the
        // digest, so the signature covers the bytes of the file and not the way the encoding is
        // broken into lines.
        EXPECT_NE(xml.find("xmldsig#base64"), std::string::npos);
        const auto carried = objects(xml);
        // Must stop the test here, because the checks below index the first element.
        ASSERT_EQ(carried.size(), 1u);
        EXPECT_NE(carried[0].attributes.find("Id=\"data1\""), std::string::npos);
        EXPECT_NE(carried[0].attributes.find("MimeType=\"" + std::string(c.mimeType) + "\""),
                  std::string::npos);
        EXPECT_NE(carried[0].attributes.find("Encoding=\"Base64\""), std::string::npos);
        // One continuous encoding of the whole file, as if encoded in one piece.
        EXPECT_EQ(withoutWhitespace(carried[0].text), base64Of(c.content));
        expectVerifies(xml, Verifier::XmlsecRenamedObject, true, {"Object"});
        expectEngineVerifies(xml, true);
        // An empty file has no first byte to change, so the tamper check is left out for it.
        if (!c.content.empty()) {
            const std::string encoded = withoutWhitespace(carried[0].text);
            // Flips the lowest bit of the first byte and encodes again. Three bytes make four
            // characters, so the change lies within the first four, and just these are exchanged
            // below. For notes.txt the f becomes g, and "Zmly" becomes "Z2ly", still valid Base64,
            // so it is the digest that has to fail.
            const std::string changed =
                base64Of(std::string(1, static_cast<char>(c.content[0] ^ 1)) + c.content.substr(1));
            expectFails(replaced(xml, encoded.substr(0, 4), changed.substr(0, 4)),
                        Verifier::XmlsecRenamedObject, true, {"Object"});
        }
    }
}

TEST_F(SignFilesTest, OneFileFailures) {
    // The path is a temporary, but it lives until the end of the full expression and so outlasts
    // the call to sign().
    const EngineResult missing = engine_.sign(
        request((scratch_.path() / "absent.txt").c_str(), SIG_TYPE_ENVELOPING, nullptr, true));
    // A file to be carried that cannot be read gives 0, and the recorded message names it. A
    // missing XML document gives -7 instead, as SignXmlTest.cpp checks.
    EXPECT_EQ(missing.error(), 0);
    EXPECT_EQ(missing.xml(), nullptr);
    EXPECT_NE(engine_.errorMessage().find("absent.txt"), std::string::npos);

    // Without this variable the non-interactive picker has no certificate to choose, which counts
    // as a cancelled choice and gives -3.
    unsetenv("NOTAR2_CERT");
    const EngineResult cancelled =
        engine_.sign(request(text_.c_str(), SIG_TYPE_DETACHED, nullptr, false));
    EXPECT_EQ(cancelled.error(), -3);
    EXPECT_EQ(cancelled.xml(), nullptr);
}

TEST_F(SignFilesTest, SeveralFilesEnveloping) {
    const std::string twoFiles = text_.string() + ";" + other_.string();
    // The largest text is written after room for the document's start, too little here for
    // the start and the text of the file before it: the text is then moved to its place.
    std::string medium(200 * 1024, '\0');
    // Two bytes over 9 MiB, so the text ends in one padding character. The medium file before it
    // encodes to 4 * 68,267 = 273,068 characters, which have to fit in front of this text.
    std::string huge(9 * 1024 * 1024 + 2, '\0');
    std::mt19937 random(11);
    for (std::string* bytes : {&medium, &huge}) {
        for (char& c : *bytes) {
            c = static_cast<char>(random());
        }
    }
    const std::string largeLast = text_.string() + ";" +
                                  scratch_.write("medium.bin", medium).string() + ";" +
                                  scratch_.write("huge.bin", huge).string();
    struct Case {
        const char* name;
        std::string files;
        // One entry per XML member, ended by "@"; other files take none. Within an entry, numbers
        // step down from the member's Object, and "X" marks the element reached. Null gives no
        // member an entry.
        const char* nodePaths;
        // Goes into cURIId. A single given value serves several references by counting on: "first"
        // is followed by "first1".
        const char* ids;
        std::vector<std::string> references;
        std::vector<std::string> objectStarts;  // each Object's attributes, in order
        Verifier verifier;
        std::vector<std::string> idElements;
    };
    // Numbering follows what is signed and not the position in the list: an XML member without an
    // entry is carried in an Object without an Id, and the file after it gets data1. When an
    // element inside the member is selected, the Id goes there and the Object's attributes stay
    // empty, so that case names b among the Id elements.
    const Case kCases[] = {
        {"two files, generated Ids",
         twoFiles,
         nullptr,
         nullptr,
         {"#data1", "#data2"},
         {" Encoding=\"Base64\" Id=\"data1\" MimeType=\"text/plain\"",
          " Encoding=\"Base64\" Id=\"data2\" MimeType=\"application/pdf\""},
         Verifier::XmlsecRenamedObject,
         {"Object"}},
        {"two files, given Id",
         twoFiles + ";",
         nullptr,
         "first",
         {"#first", "#first1"},
         {" Encoding=\"Base64\" Id=\"first\" MimeType=\"text/plain\"",
          " Encoding=\"Base64\" Id=\"first1\" MimeType=\"application/pdf\""},
         Verifier::XmlsecRenamedObject,
         {"Object"}},
        {"an empty name ends the list",
         text_.string() + ";;" + other_.string(),
         nullptr,
         nullptr,
         {"#data1"},
         {" Encoding=\"Base64\" Id=\"data1\" MimeType=\"text/plain\""},
         Verifier::XmlsecRenamedObject,
         {"Object"}},
        {"XML member's Object itself, then a file",
         xml_.string() + ";" + text_.string(),
         "X;@",
         nullptr,
         {"#data1", "#data2"},
         {" Id=\"data1\"", " Encoding=\"Base64\" Id=\"data2\" MimeType=\"text/plain\""},
         Verifier::Dsig,
         {}},
        {"an element of the XML member",
         xml_.string() + ";" + text_.string(),
         "0;1;X;@",
         nullptr,
         {"#data1", "#data2"},
         {"", " Encoding=\"Base64\" Id=\"data2\" MimeType=\"text/plain\""},
         Verifier::XmlsecRenamedObject,
         {"b", "Object"}},
        {"a large file after a smaller one",
         largeLast,
         nullptr,
         nullptr,
         {"#data1", "#data2", "#data3"},
         {" Encoding=\"Base64\" Id=\"data1\" MimeType=\"text/plain\"",
          " Encoding=\"Base64\" Id=\"data2\" MimeType=\"application/octet-stream\"",
          " Encoding=\"Base64\" Id=\"data3\" MimeType=\"application/octet-stream\""},
         Verifier::XmlsecRenamedObject,
         {"Object"}},
        {"XML member without an entry",
         xml_.string() + ";" + text_.string(),
         nullptr,
         nullptr,
         {"#data1"},
         {"", " Encoding=\"Base64\" Id=\"data1\" MimeType=\"text/plain\""},
         Verifier::XmlsecRenamedObject,
         {"Object"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NOTAR_PROP prop = request(c.files.c_str(), SIG_TYPE_ENVELOPING, c.nodePaths, true);
        prop.cURIId = c.ids;
        const std::string xml = signOk(prop);
        EXPECT_EQ(referenceUris(xml), c.references);
        const auto carried = objects(xml);
        // The loop below indexes the expected list with the positions of the found one, so unequal
        // lengths must end the test here.
        ASSERT_EQ(carried.size(), c.objectStarts.size()) << xml;
        for (std::size_t i = 0; i < carried.size(); ++i) {
            EXPECT_EQ(carried[i].attributes, c.objectStarts[i]);
        }
        expectVerifies(xml, c.verifier, true, c.idElements);
        expectEngineVerifies(xml, true);
        // The long string is the Base64 form of "first file\n", and each case signs that file.
        // Changing Z to Y turns the first byte from f into b and leaves the encoding valid.
        expectFails(replaced(xml, "Zmlyc3QgZmlsZQo=", "Ymlyc3QgZmlsZQo="), c.verifier, true,
                    c.idElements);
    }
    // "X;@" puts the Id on the Object and references it without transforms; "0;1;X;@" the
    // second element child of the copied document element.
    const std::string list = xml_.string() + ";" + text_.string();
    NOTAR_PROP prop = request(list.c_str(), SIG_TYPE_ENVELOPING, "0;1;X;@", true);
    EXPECT_NE(signOk(prop).find("<b Id=\"data1\"><b0>"), std::string::npos);
}

TEST_F(SignFilesTest, SeveralFilesListEndingWithOrWithoutSeparator) {
    const std::string list = text_.string() + ";" + other_.string();
    const std::string ended = list + ";";
    const std::string without = signOk(request(list.c_str(), SIG_TYPE_ENVELOPING, nullptr, true));
    // Comparing the whole texts works because two equal requests with a password give the same
    // signature byte for byte. A time or a random value added to the signed text would break this
    // test.
    EXPECT_EQ(signOk(request(ended.c_str(), SIG_TYPE_ENVELOPING, nullptr, true)), without);
}

TEST_F(SignFilesTest, SeveralFilesDetached) {
    const std::string list = text_.string() + ";" + xml_.string() + ";" + other_.string();
    // The entry belongs to doc.xml, the second file but the first XML member. It does not narrow
    // the detached reference, which still names the whole file.
    const std::string xml = signOk(request(list.c_str(), SIG_TYPE_DETACHED, "0;X;@", false));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the list would split the macro's arguments.
    EXPECT_EQ(referenceUris(xml),
              (std::vector<std::string>{"file://" + text_.string(), "file://" + xml_.string(),
                                        "file://" + other_.string()}));
    EXPECT_EQ(xml.find("<Object"), std::string::npos);
    expectVerifies(xml, Verifier::Xmlsec, false);
    expectEngineVerifies(xml, false);
    // Changes the last file of the list, to show that the references after the first are checked
    // as well.
    scratch_.write("report.pdf", "%PDF-1.4 not really!\n");
    expectFails(xml, Verifier::Xmlsec, false);
}

TEST_F(SignFilesTest, SeveralFilesFailures) {
    const fs::path broken = scratch_.write("broken.xml", "<root><unclosed></root>");
    const std::string malformed = text_.string() + ";" + broken.string();
    const EngineResult parse =
        engine_.sign(request(malformed.c_str(), SIG_TYPE_ENVELOPING, nullptr, true));
    // One member that does not parse refuses the whole request, though the text file before it
    // could have been carried.
    EXPECT_EQ(parse.error(), -7);
    EXPECT_EQ(parse.xml(), nullptr);

    const std::string list = xml_.string() + ";" + text_.string();
    // The walk goes from the Object to root and then asks for its sixth child element, but root
    // has two.
    const EngineResult nowhere =
        engine_.sign(request(list.c_str(), SIG_TYPE_ENVELOPING, "0;5;X;@", true));
    EXPECT_EQ(nowhere.error(), 0) << "a walk to no element";
    EXPECT_EQ(nowhere.xml(), nullptr);

    // XML members alone, none with an entry that selects an element: nothing would be signed.
    const fs::path other = scratch_.write("other.xml", "<other/>");
    const std::string onlyXml = xml_.string() + ";" + other.string();
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile. "@@" holds two empty entries, and "0;@" walks to an element but has no "X" to
    // select it.
    for (const char* entries : {static_cast<const char*>(nullptr), "@@", "0;@"}) {
        const EngineResult nothing =
            engine_.sign(request(onlyXml.c_str(), SIG_TYPE_ENVELOPING, entries, true));
        EXPECT_EQ(nothing.error(), -47) << (entries != nullptr ? entries : "null");
        EXPECT_EQ(nothing.xml(), nullptr);
    }

    // An Id given to a carried file's Object, or to a selected element, that an XML member
    // after it holds, as Id or as xml:id.
    for (const char* member : {"<m xml:id=\"data1\"/>", "<m><n Id=\"data2\"/></m>"}) {
        SCOPED_TRACE(member);
        const fs::path holder = scratch_.write("holder.xml", member);
        const std::string files = text_.string() + ";" + xml_.string() + ";" + holder.string();
        // The text file's Object gets data1. The first entry, "0;X;", then gives data2 to the root
        // element of doc.xml, and the empty second entry selects nothing in the holder. So the
        // first holder collides with the carried file and the second with the selected element.
        const EngineResult taken =
            engine_.sign(request(files.c_str(), SIG_TYPE_ENVELOPING, "0;X;@@", true));
        EXPECT_EQ(taken.error(), -10);
        EXPECT_EQ(taken.xml(), nullptr);
        EXPECT_NE(engine_.errorMessage().find("stands on another element"), std::string::npos)
            << engine_.errorMessage();
    }
}

class SignUrlTest : public SigningTest {
  protected:
    // xmlsec1 fetches the resource from the same server.
    void expectVerifiesWithServer(const std::string& xml, bool hmac = true) {
        const ProgramRun run = verify(xml, Verifier::Xmlsec, hmac, {});
        EXPECT_EQ(run.exitCode, 0) << run.output << "\n" << xml;
    }

    // Has to stay up through verification as well as signing, because the verifier reads the
    // resource again.
    CrlServer server_;
};

TEST_F(SignUrlTest, ResourceOnLoopback) {
    server_.serve("page.html", {'<', 'p', '>', 'h', 'i', '<', '/', 'p', '>'});
    // The query brings in an ampersand, which must be escaped in the URI attribute; the reference
    // is compared below in its escaped form.
    const std::string url = server_.url("page.html") + "?q=1&lang=en";
    NOTAR_PROP prop = request(url.c_str(), SIG_TYPE_DETACHED, nullptr, true);
    const EngineResult result = engine_.sign(prop);
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    EXPECT_STREQ(result.status(), "XXXX");
    const std::string xml = result.xml();
    // With a start position of 0, rfind can match only at the beginning, so this is a test for a
    // prefix.
    EXPECT_EQ(xml.rfind("<ds:Signature xmlns:ds=", 0), 0u) << "no XML declaration";
    EXPECT_EQ(xml.substr(xml.size() - 16), "</ds:Signature>\n") << "one line feed at the end";
    EXPECT_EQ(xml.find("KeyInfo"), std::string::npos);
    EXPECT_EQ(referenceUris(xml), std::vector<std::string>{replaced(url, "&", "&amp;")});
    expectVerifiesWithServer(xml);
    expectEngineVerifies(xml, true);

    // The URL and the signature stay the same and only the served body differs, by one letter.
    // Verification must now fail on the digest.
    server_.serve("page.html", {'<', 'p', '>', 'h', 'o', '<', '/', 'p', '>'});
    EXPECT_NE(verify(xml, Verifier::Xmlsec, true, {}, "changed.xml").exitCode, 0);
}

TEST_F(SignUrlTest, EachRequestStartsAFreshText) {
    server_.serve("one", {'1'});
    server_.serve("two", {'2'});
    const std::string first = server_.url("one");
    const std::string second = server_.url("two");
    // Both results are held at the same time and come from one engine, so text left over from the
    // first request would show up in the second.
    const EngineResult a = engine_.sign(request(first.c_str(), SIG_TYPE_DETACHED, nullptr, false));
    const EngineResult b = engine_.sign(request(second.c_str(), SIG_TYPE_DETACHED, nullptr, false));
    ASSERT_EQ(a.error(), 1);
    ASSERT_EQ(b.error(), 1);
    EXPECT_EQ(std::string(b.xml()).find(first), std::string::npos);
    EXPECT_STREQ(b.status(), "11XX");
    EXPECT_NE(std::string(b.xml()).find("<ds:X509Certificate>"), std::string::npos);
    expectVerifiesWithServer(b.xml(), false);
}

TEST_F(SignUrlTest, ResourcesThatCannotBeReadAreNotSigned) {
    server_.serve("missing", {}, CrlServer::Behaviour::NotFound);
    server_.serve("broken", {}, CrlServer::Behaviour::ServerError);
    // An error status from the server and a refused connection are treated alike: -9 and no text,
    // so the body of an error page does not get signed as if it were the resource.
    for (const std::string& url :
         {server_.url("missing"), server_.url("broken"), CrlServer::closedPortUrl("page")}) {
        SCOPED_TRACE(url);
        const EngineResult result =
            engine_.sign(request(url.c_str(), SIG_TYPE_DETACHED, nullptr, true));
        EXPECT_EQ(result.error(), -9);
        EXPECT_EQ(result.xml(), nullptr);
    }
}

// libcurl, and everything it needs, is mapped on the first fetch, not when the engine loads.
TEST_F(SignUrlTest, LibcurlIsLoadedOnlyForAFetch) {
    const auto curlLoaded = [] {
        // RTLD_NOLOAD gives a handle only if the library is already mapped and does not load it.
        // It still adds a reference, which the dlclose below gives back; without that, the probe
        // itself would keep libcurl in the process.
        void* handle = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
        if (handle != nullptr) {
            dlclose(handle);
        }
        return handle != nullptr;
    };
    const fs::path file = scratch_.write("local.txt", "local");
    const EngineResult local =
        engine_.sign(request(file.c_str(), SIG_TYPE_DETACHED, nullptr, true));
    ASSERT_EQ(local.error(), 1) << engine_.errorMessage();
    // Has to come before the fetch. It also relies on nothing else in the process, the test
    // program included, having libcurl mapped.
    EXPECT_FALSE(curlLoaded());

    server_.serve("page", {'p'});
    const std::string url = server_.url("page");
    const EngineResult fetched =
        engine_.sign(request(url.c_str(), SIG_TYPE_DETACHED, nullptr, true));
    ASSERT_EQ(fetched.error(), 1) << engine_.errorMessage();
    EXPECT_TRUE(curlLoaded());
}

}  // namespace
}  // namespace notar2::test
