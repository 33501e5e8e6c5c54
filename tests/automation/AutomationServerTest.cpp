// The automation server used as scripts use it: registered with notar2-regsvr, created by
// ProgID, driven by member names through IDispatch, with the real engine behind it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Notar2COM.h"
#include "ScratchDir.h"
#include "ScriptDriver.h"
#include "Verifiers.h"
#include "XadesChecks.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/ClassLoader.h"
#include "notar2/com/Registry.h"
#include "notar2/com/TypeLib.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;
using com::Bstr;
using com::ComPtr;
using com::Variant;

// The accented letter is two UTF-8 bytes, so the password also proves the encoding. The automation
// side takes it as UTF-16 text, while xmlsec1 reads these raw bytes from hmac.key, and an HMAC
// agrees only if both end up with the same bytes.
constexpr const char* kPassword = "s3cr\xC3\xA9t";

// RTLD_NOLOAD makes dlopen a pure question: it returns a handle only when the library is already
// mapped and never maps it. A handle obtained this way still counts as a reference, so it is
// closed at once; otherwise the probe would itself keep the server loaded.
bool serverLoaded() {
    void* handle = dlopen(NOTAR2_SERVER, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// Each test gets its own scratch directory, certificate store, freshly registered server and one
// Notar object. The usual path is newProp to make a request, puts by name to add options, and run
// to call a method and read back its Result as text.
class AutomationServerTest : public ::testing::Test {
  protected:
    // The order matters: the certificates and input files exist before anything can be signed,
    // registration precedes CoInitialize and create, and create needs the ProgID that registration
    // wrote. A failed ASSERT here ends SetUp and googletest then skips the test body.
    void SetUp() override {
        hierarchy_.install(store_);
        signer_ = hierarchy_.issue(named("Script Signer"));
        store_.addToMy(signer_, "signer");
        // The server picks its signing certificate by this thumbprint. The last argument
        // overwrites an earlier value, which matters when tests share a process:
        // TheDefaultsRefuseAnEllipticCurveKeyAsSignDoes points the variable at another
        // certificate, and the next SetUp has to point it back.
        setenv("NOTAR2_CERT", signer_.thumbprintHex().c_str(), 1);
        scratch_.write("order.xml", "<order><item>one</item><item>two</item></order>");
        // No newline follows the password, because xmlsec1 takes the whole content of the file as
        // the HMAC key and one more byte would make each check fail.
        scratch_.write("hmac.key", kPassword);
        scratch_.write("notes.txt", "not XML\n");
        scratch_.write("root.pem", hierarchy_.root.pem());
        scratch_.write("intermediate.pem", hierarchy_.intermediate.pem());
        // Registration runs in a process of its own, as an installer would do it, so what this
        // process later finds under the ProgIDs has come through the stored registry and not
        // through memory shared with the registering code.
        const ProgramRun registered = runProgram({NOTAR2_REGSVR, NOTAR2_SERVER});
        ASSERT_EQ(registered.exitCode, 0) << registered.output;
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        notar_ = create(u"Notar2COM.Notar");
        ASSERT_TRUE(notar_);
    }
    // The last object is dropped first, so the library can count as unused when
    // CoFreeUnusedLibraries asks, and CoUninitialize comes last. Left to the destructor of the
    // fixture, notar_ would be released only after COM had been shut down.
    void TearDown() override {
        notar_ = ScriptDriver();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Failure is reported as an empty driver: if the ProgID is unknown or the object cannot be
    // made, object stays null and the HRESULT is dropped. Callers therefore test the driver before
    // they use it.
    static ScriptDriver create(const char16_t* progId) {
        CLSID clsid{};
        ComPtr<IDispatch> object;
        if (SUCCEEDED(CLSIDFromProgID(progId, &clsid))) {
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(object.put()));
        }
        return ScriptDriver(object);
    }

    // notar.CreatePropObject(), with cFileNames set.
    Variant newProp(const std::string& fileNames) {
        // The checks are EXPECT and not ASSERT, since an ASSERT returns without a value and cannot
        // stand in a function that returns one. cFileNames is put first on purpose: putting it
        // clears the node paths, ids and password, so callers add their options after this call.
        Variant prop;
        EXPECT_EQ(notar_.call(u"CreatePropObject", {}, prop), S_OK);
        EXPECT_EQ(ScriptDriver(prop).put(u"cFileNames", text(fileNames)), S_OK);
        return prop;
    }

    // notar.<method>(prop), returning the Result's error, status and xml.
    struct Answer {
        // hr tells whether the call itself went through; the outcome of the request is in error. A
        // refused signature is thus S_OK with an error such as "-48". The three texts stay empty
        // when no Result came back, so a comparison with "1" then fails.
        HRESULT hr;
        std::string error;
        std::string status;
        std::string xml;
    };
    Answer run(const char16_t* method, const Variant& prop) {
        Variant result;
        // The call sits in the initialiser of answer, so result is already filled when the next
        // line wraps it. Building the driver before the call would wrap an empty Variant, and the
        // three properties would never be read.
        Answer answer{notar_.call(method, {&prop}, result), "", "", ""};
        ScriptDriver object(result);
        if (object) {
            Variant error;
            Variant status;
            Variant xml;
            EXPECT_EQ(object.get(u"error", error), S_OK);
            EXPECT_EQ(object.get(u"status", status), S_OK);
            EXPECT_EQ(object.get(u"xml", xml), S_OK);
            answer.error = textOf(error);
            answer.status = textOf(status);
            answer.xml = textOf(xml);
        }
        return answer;
    }

    std::string path(const std::string& name) const { return (scratch_.path() / name).string(); }

    // The order of these members is part of the design: store_ is built from the path of scratch_,
    // so scratch_ has to be declared before it. Destruction runs the other way round, so the
    // directory outlives the store inside it.
    ScratchDir scratch_;
    TestStore store_{scratch_.path() / "store"};
    TestHierarchy hierarchy_;
    TestCertificate signer_;
    ScriptDriver notar_;
};

// SetUp has already registered the server once, so this test starts from a complete registration,
// spoils it, registers again and compares the keys, then unregisters and expects nothing but the
// three empty parent keys.
TEST_F(AutomationServerTest, RegistersEachClassOnceAndRemovesItAgain) {
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"Notar", "{4CCF33D4-55FF-45DD-9533-26229C51908B}", "Notar Class"},
        {"Prop", "{DD7BB293-B482-4FA0-BE77-6E510B6E0109}", "Prop Class"},
        {"Result", "{9217EECC-1031-4D4F-8F40-1A7326D716FE}", "Result Class"},
    };
    const std::string classKey = "CLSID\\{4CCF33D4-55FF-45DD-9533-26229C51908B}";
    // A subkey that registration does not write itself is planted under the Notar class. It can
    // vanish only if the second run deletes the class key before writing it; a run that merely set
    // its values would leave it there and fail the subkey comparison below.
    ASSERT_EQ(com::RegSetValue(classKey + "\\Stale", "", "left from an older version"), S_OK);
    ASSERT_EQ(runProgram({NOTAR2_REGSVR, NOTAR2_SERVER}).exitCode, 0);

    for (const auto& [name, clsid, description] : expected) {
        const std::string progId = "Notar2COM." + name;
        const std::string key = "CLSID\\" + clsid;
        // Two ProgIDs lead to each class. The one ending in .1 names a fixed version, the plain
        // one names the current version through CurVer, and both carry the CLSID directly. The
        // class key points back to both, so a lookup works in either direction.
        EXPECT_EQ(com::RegQueryValue(progId + ".1", ""), description);
        EXPECT_EQ(com::RegQueryValue(progId + ".1\\CLSID", ""), clsid);
        EXPECT_EQ(com::RegQueryValue(progId, ""), description);
        EXPECT_EQ(com::RegQueryValue(progId + "\\CLSID", ""), clsid);
        EXPECT_EQ(com::RegQueryValue(progId + "\\CurVer", ""), progId + ".1");
        EXPECT_EQ(com::RegQueryValue(key, ""), description);
        EXPECT_EQ(com::RegQueryValue(key + "\\ProgID", ""), progId + ".1");
        EXPECT_EQ(com::RegQueryValue(key + "\\VersionIndependentProgID", ""), progId);
        EXPECT_EQ(com::RegQueryValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(com::RegQueryValue(key + "\\TypeLib", ""),
                  "{269385D6-5E42-41C8-98FB-44B449C09C81}");
        const auto server = com::RegQueryValue(key + "\\InprocServer32", "");
        ASSERT_TRUE(server.has_value());
        // The registered path may be spelled differently from NOTAR2_SERVER, for instance absolute
        // instead of relative, so the two are compared as files and not as strings. This needs the
        // file to exist, and the ASSERT above guards the dereference.
        EXPECT_TRUE(fs::equivalent(*server, NOTAR2_SERVER));
        // Replaced, not merged: exactly these subkeys, the stale one gone.
        EXPECT_EQ(com::RegEnumKeys(key),
                  (std::vector<std::string>{"InprocServer32", "ProgID", "Programmable", "TypeLib",
                                            "VersionIndependentProgID"}));
    }
    EXPECT_EQ(com::RegEnumKeys("TypeLib\\{269385D6-5E42-41C8-98FB-44B449C09C81}"),
              std::vector<std::string>{"1.0"});
    // INotar, INotar2, IProp, IProp2, IProp3, IProp4, IProp5, IProp6 and IResult.
    EXPECT_EQ(com::RegEnumKeys("Interface").size(), 9u);
    EXPECT_EQ(com::RegQueryValue("Interface\\{DF6D8A23-E51D-4E25-BCE5-B2812D593310}", ""),
              "IProp2");
    EXPECT_EQ(com::RegQueryValue("Interface\\{0ED28973-9F16-4DC6-B3A4-9E33EECF2865}", ""),
              "IProp3");
    EXPECT_EQ(com::RegQueryValue("Interface\\{F80756A3-BCBC-44FE-AF9F-E2D566640EA1}", ""),
              "IProp4");
    EXPECT_EQ(com::RegQueryValue("Interface\\{CEADCA5A-D88F-4733-B55E-F038117E26AB}", ""),
              "IProp5");
    EXPECT_EQ(com::RegQueryValue("Interface\\{9A3023A7-6BBB-42DC-BDA5-F3F44CDBD213}", ""),
              "IProp6");
    EXPECT_EQ(com::RegQueryValue("Interface\\{9D641847-B9E4-4D42-8872-CD1363868B8C}", ""),
              "INotar2");

    // Notar_ is still alive while its registration is removed. That does no harm, since the
    // registry is consulted when an object is created and not when an existing one is used or
    // released.
    const ProgramRun removed = runProgram({NOTAR2_REGSVR, "-u", NOTAR2_SERVER});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    // The root listing also covers the ProgIDs: Notar2COM.Notar and its siblings sit at the top
    // level, so a forgotten one would appear here as a fourth name.
    EXPECT_EQ(com::RegEnumKeys(""), (std::vector<std::string>{"CLSID", "Interface", "TypeLib"}));
    for (const char* parent : {"CLSID", "Interface", "TypeLib"}) {
        EXPECT_TRUE(com::RegEnumKeys(parent).empty()) << parent;
    }
}

// The whole round trip is done with spellings that differ from the declared ones, such as sign and
// XML, because Automation names are matched without regard to case. The signature is checked by
// xmlsec1 first and by the engine second, so an error shared by the engine's signing and verifying
// would still show.
TEST_F(AutomationServerTest, SignsAndVerifiesThroughLowerCaseNames) {
    Variant prop = newProp(path("order.xml"));
    ScriptDriver request(prop);
    ASSERT_EQ(request.put(u"xmlNodePaths", text("0;X;")), S_OK);
    ASSERT_EQ(request.put(u"sigType", number(1)), S_OK);  // a script's number is VT_I4
    ASSERT_EQ(request.put(u"hmacPassword", text(kPassword)), S_OK);

    Variant result;
    ASSERT_EQ(notar_.call(u"sign", {&prop}, result), S_OK);
    ScriptDriver answer(result);
    Variant error;
    Variant xml;
    Variant again;
    ASSERT_EQ(answer.get(u"error", error), S_OK);
    // The type is checked on the Variant itself, because textOf turns it into text and would hide
    // a change from VT_I2 to another integer type that strict callers could notice.
    EXPECT_EQ(error.type(), VT_I2);
    EXPECT_EQ(error->iVal, 1);
    ASSERT_EQ(answer.get(u"xml", xml), S_OK);
    ASSERT_EQ(answer.get(u"XML", again), S_OK);
    EXPECT_EQ(textOf(xml), textOf(again));
    const fs::path signedFile = scratch_.write("signed.xml", textOf(xml));
    // Without a DTD an XML parser does not know which attributes are identifiers. The option
    // --id-attr:Id item tells xmlsec1 that Id on item elements is one, so that a reference of the
    // form #id can be resolved to the signed element.
    const ProgramRun checked =
        xmlsecVerify(signedFile, {"--hmackey", "hmac.key", "--id-attr:Id", "item"});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;

    Variant verifyProp = newProp(signedFile.string());
    ASSERT_EQ(ScriptDriver(verifyProp).put(u"hmacPassword", text(kPassword)), S_OK);
    const Answer verdict = run(u"verify", verifyProp);
    EXPECT_EQ(verdict.hr, S_OK);
    EXPECT_EQ(verdict.error, "1");
    // Only the length of the status is pinned here; its four characters are left open. Verify
    // gives no document back, hence the empty xml, whereas Sign delivers its signature in the same
    // property.
    EXPECT_EQ(verdict.status.size(), 4u) << verdict.status;
    EXPECT_EQ(verdict.xml, "");
}

// An empty password has to count as no password. If it were taken as a key of zero length, the
// result would be an HMAC signature and the signer's certificate would not be in it.
TEST_F(AutomationServerTest, EmptyPasswordSignsWithThePickedCertificate) {
    Variant prop = newProp(path("order.xml"));
    ASSERT_EQ(ScriptDriver(prop).put(u"xmlNodePaths", text("0;X;")), S_OK);
    ASSERT_EQ(ScriptDriver(prop).put(u"hmacPassword", text("")), S_OK);
    const Answer signedWithCertificate = run(u"Sign", prop);
    EXPECT_EQ(signedWithCertificate.error, "1") << signedWithCertificate.status;
    // The first 40 base64 characters stand for the first 30 bytes of the certificate. A prefix is
    // enough to recognise it, and it still matches if the signature breaks the base64 text into
    // lines after that point.
    EXPECT_NE(signedWithCertificate.xml.find(signer_.base64Der().substr(0, 40)), std::string::npos);

    // A certificate problem still hands out the signature, with the problem's code.
    fs::remove(store_.root() / "CA" / "intermediate.pem");
    // The same Prop is used again without any put, so its options carry over from one Sign to the
    // next. With the intermediate gone from the store the chain to the root cannot be completed:
    // the second status character is 0, where the elliptic-curve test, with its chain intact, sees
    // 1.
    const Answer partial = run(u"Sign", prop);
    EXPECT_EQ(partial.hr, S_OK);
    EXPECT_EQ(partial.error, "-22");
    EXPECT_EQ(partial.status, "10XX");
    EXPECT_NE(partial.xml.find("SignatureValue"), std::string::npos);
}

// Eight options are put and then cFileNames again. The node paths, both ids and the password have
// to come back empty, while sigType, bShowDlg, bCheckCRL and the digest keep their values. Scripts
// that reuse one Prop for many files depend on exactly this split.
TEST_F(AutomationServerTest, PuttingFileNamesStartsANewRequest) {
    Variant prop = newProp(path("order.xml"));
    ScriptDriver request(prop);
    const std::vector<std::pair<std::u16string, Variant>> puts = [] {
        std::vector<std::pair<std::u16string, Variant>> values;
        values.emplace_back(u"XMLNODEPATHS", text("0;X;"));
        values.emplace_back(u"cURIId", text("a1"));
        values.emplace_back(u"cSigId", text("s1"));
        values.emplace_back(u"hmacPassword", text(kPassword));
        values.emplace_back(u"sigType", number(7));
        // A boolean goes into a property that holds a 32-bit integer. Automation's true is -1 and
        // not 1, so the conversion yields -1, and that is what the table below expects to read
        // back.
        values.emplace_back(u"bShowDlg", Variant(true));
        values.emplace_back(u"bCheckCRL", number(5));
        values.emplace_back(u"digestAlgorithm", text("SHA384"));
        return values;
    }();
    for (const auto& [name, value] : puts) {
        ASSERT_EQ(request.put(name, value), S_OK);
    }
    // The path is the one the Prop already holds, so the reset has to come from the put itself. An
    // implementation that cleared the options only when the value changed would fail here.
    ASSERT_EQ(request.put(u"cFileNames", text(path("order.xml"))), S_OK);

    const std::vector<std::pair<std::u16string, std::string>> after = {
        {u"xmlNodePaths", ""},
        {u"cURIId", ""},
        {u"cSigId", ""},
        {u"hmacPassword", ""},
        {u"sigType", "7"},
        {u"bShowDlg", "-1"},
        {u"bCheckCRL", "5"},
        {u"cFileNames", path("order.xml")},
        {u"DigestAlgorithm", "SHA384"},
    };
    for (const auto& [name, value] : after) {
        Variant read;
        ASSERT_EQ(request.get(name, read), S_OK);
        EXPECT_EQ(textOf(read), value);
    }
    // Without node paths an XML file is signed whole, which only a detached signature may do;
    // and no range checks on the way in: the engine refuses the signature type.
    EXPECT_EQ(run(u"Sign", prop).error, "-47");
    // The signature type is still 7 from the puts above. With order.xml the missing node paths
    // were reported first, as -47; a file that is not XML does not meet that rule, so this time
    // the type itself is refused with -46.
    ASSERT_EQ(request.put(u"cFileNames", text(path("notes.txt"))), S_OK);
    EXPECT_EQ(run(u"Sign", prop).error, "-46");
}

// DigestAlgorithm, reached by name as scripts reach it.  SHA-1 in any spelling is the engine's
// sign itself: the same bytes as a Prop that never named a digest.
TEST_F(AutomationServerTest, SignsWithTheDigestAlgorithmItIsGiven) {
    struct Case {
        const char16_t* property;  // the name as the script spells it
        const char* digest;
        bool password;
        std::vector<std::string> expected;  // in the signature
    };
    // Each row varies several things at once: the case of the property name, the case of the
    // digest name, and whether a certificate or a password signs. The SHA-384 digest URI lies in
    // the xmldsig-more namespace, while those of SHA-256 and SHA-512 lie in xmlenc, so the URIs
    // cannot be formed from one common prefix.
    const std::vector<Case> cases = {
        {u"DigestAlgorithm",
         "sha256",
         false,
         {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
          "http://www.w3.org/2001/04/xmlenc#sha256"}},
        {u"digestalgorithm",
         "SHA512",
         true,
         {"http://www.w3.org/2001/04/xmldsig-more#hmac-sha512",
          "http://www.w3.org/2001/04/xmlenc#sha512"}},
        {u"DIGESTALGORITHM",
         "Sha384",
         false,
         {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha384",
          "http://www.w3.org/2001/04/xmldsig-more#sha384"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digest);
        Variant prop = newProp(path("order.xml"));
        ScriptDriver request(prop);
        ASSERT_EQ(request.put(u"xmlNodePaths", text("0;X;")), S_OK);
        ASSERT_EQ(request.put(u"sigType", number(1)), S_OK);
        ASSERT_EQ(request.put(c.property, text(c.digest)), S_OK);
        if (c.password) {
            ASSERT_EQ(request.put(u"hmacPassword", text(kPassword)), S_OK);
        }
        const Answer answer = run(u"Sign", prop);
        ASSERT_EQ(answer.error, "1") << answer.status;
        for (const std::string& uri : c.expected) {
            // The attribute is searched with both of its quotes, so the URI has to match
            // completely. A longer algorithm name that merely begins with the expected one would
            // not be accepted.
            EXPECT_NE(answer.xml.find("Algorithm=\"" + uri + "\""), std::string::npos) << uri;
        }
        // The digest option governs two places, the signature method and the digest of each
        // reference. Leaving either at the SHA-1 default would put sha1 into the document even
        // though the expected URIs might still be found elsewhere.
        EXPECT_EQ(answer.xml.find("sha1"), std::string::npos);
        const fs::path signedFile = scratch_.write("signed.xml", answer.xml);
        std::vector<std::string> options = {"--id-attr:Id", "item"};
        if (c.password) {
            // A password signature is checked with the shared key. A certificate signature is
            // checked by building the chain: root.pem is the trust anchor, and intermediate.pem is
            // handed over as untrusted, so it can link the signer to the root but not vouch for
            // anything by itself.
            options.insert(options.end(), {"--hmackey", "hmac.key"});
        } else {
            options.insert(options.end(),
                           {"--trusted-pem", "root.pem", "--untrusted-pem", "intermediate.pem"});
        }
        const ProgramRun checked = xmlsecVerify(signedFile, options);
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        Variant verifyProp = newProp(signedFile.string());
        if (c.password) {
            ASSERT_EQ(ScriptDriver(verifyProp).put(u"hmacPassword", text(kPassword)), S_OK);
        }
        EXPECT_EQ(run(u"Verify", verifyProp).error, "1");
    }

    // This signature, made without ever touching DigestAlgorithm, is the yardstick for the loop
    // below. The Prop is kept and cFileNames is not put again, because that would clear the node
    // paths and the later signatures would no longer be comparable.
    Variant plain = newProp(path("order.xml"));
    ASSERT_EQ(ScriptDriver(plain).put(u"xmlNodePaths", text("0;X;")), S_OK);
    ASSERT_EQ(ScriptDriver(plain).put(u"sigType", number(1)), S_OK);
    const Answer withoutDigest = run(u"Sign", plain);
    ASSERT_EQ(withoutDigest.error, "1");
    EXPECT_NE(withoutDigest.xml.find("http://www.w3.org/2000/09/xmldsig#rsa-sha1"),
              std::string::npos);
    for (const char* digest : {"sha1", "SHA1", ""}) {
        ASSERT_EQ(ScriptDriver(plain).put(u"DigestAlgorithm", text(digest)), S_OK);
        const Answer answer = run(u"Sign", plain);
        EXPECT_EQ(answer.error, "1");
        // Comparing whole documents works because RSA signatures with PKCS#1 v1.5 padding are
        // deterministic: equal input and equal key give equal bytes. It also demands that nothing
        // variable, such as a time or a random id, enters the default output.
        EXPECT_EQ(answer.xml, withoutDigest.xml) << digest;
    }

    // A name the engine does not know comes back as its refusal, before any dialog.
    ASSERT_EQ(ScriptDriver(plain).put(u"DigestAlgorithm", text("md5")), S_OK);
    const Answer refused = run(u"Sign", plain);
    EXPECT_EQ(refused.hr, S_OK);
    EXPECT_EQ(refused.error, "-48");
    EXPECT_EQ(refused.status, "");
    EXPECT_EQ(refused.xml, "");
}

// SignatureScheme, reached by name: "pss" signs with RSASSA-PSS, checked by pss_verify.py
// (xmlsec1 has no such method) and by the engine; "pkcs1" and "" sign as without it; the
// engine's refusals come back in the Result.
TEST_F(AutomationServerTest, SignsWithTheSignatureSchemeItIsGiven) {
    // The PSS checker is given the signer's own certificate instead of a chain, so for those rows
    // it is the signature value that is tested; the trust in the chain is covered by the engine's
    // Verify at the end of the loop.
    scratch_.write("signer.pem", signer_.pem());
    // The accepted rows show that scheme and digest combine: pss with sha512 gives
    // sha512-rsa-MGF1, and an empty scheme with an empty digest gives rsa-sha1. The refused rows
    // are a scheme name that has the digest built in, and pss together with a password, where no
    // RSA key is involved.
    const struct {
        const char16_t* property;
        const char* scheme;
        const char* digest;
        bool password;
        const char* error;
        const char* method;  // in the signature; null when refused
    } kCases[] = {
        {u"SignatureScheme", "pss", "sha256", false, "1",
         "http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1"},
        {u"signaturescheme", "PSS", "sha512", false, "1",
         "http://www.w3.org/2007/05/xmldsig-more#sha512-rsa-MGF1"},
        {u"SignatureScheme", "pkcs1", "sha256", false, "1",
         "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"},
        {u"SignatureScheme", "", "", false, "1", "http://www.w3.org/2000/09/xmldsig#rsa-sha1"},
        {u"SignatureScheme", "pss-sha256", "sha256", false, "-48", nullptr},
        {u"SignatureScheme", "pss", "sha256", true, "-48", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.scheme) + (c.password ? " with a password" : ""));
        Variant prop = newProp(path("order.xml"));
        ScriptDriver request(prop);
        ASSERT_EQ(request.put(u"xmlNodePaths", text("0;X;")), S_OK);
        ASSERT_EQ(request.put(u"sigType", number(1)), S_OK);
        ASSERT_EQ(request.put(u"DigestAlgorithm", text(c.digest)), S_OK);
        ASSERT_EQ(request.put(c.property, text(c.scheme)), S_OK);
        if (c.password) {
            ASSERT_EQ(request.put(u"hmacPassword", text(kPassword)), S_OK);
        }
        const Answer answer = run(u"Sign", prop);
        // This is an ASSERT because the rest of the round depends on it: an unexpected refusal
        // would leave no document to write and check. It ends the whole test, so later rows are
        // not tried after a failure.
        ASSERT_EQ(answer.error, c.error) << answer.status;
        if (c.method == nullptr) {
            EXPECT_EQ(answer.xml, "");
            continue;
        }
        EXPECT_NE(answer.xml.find(std::string("Algorithm=\"") + c.method + "\""), std::string::npos)
            << answer.xml;
        const fs::path signedFile = scratch_.write("signed.xml", answer.xml);
        // The checker is derived from the expected method and not from the scheme put, so the row
        // stays the single source: the two URIs that contain MGF1 go to pssVerify, the two PKCS#1
        // ones to xmlsec1.
        const bool pss = std::string(c.method).find("MGF1") != std::string::npos;
        const ProgramRun checked =
            pss ? pssVerify(signedFile, scratch_.path() / "signer.pem")
                : xmlsecVerify(signedFile, {"--id-attr:Id", "item", "--trusted-pem", "root.pem",
                                            "--untrusted-pem", "intermediate.pem"});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        EXPECT_EQ(run(u"Verify", newProp(signedFile.string())).error, "1");
    }
}

// Validate, reached by name with the options of IProp6: each report format, the validation
// time and the policy file reach the engine; status and error are Verify's, and the engine's
// refusals come back in the Result with neither report nor status.
TEST_F(AutomationServerTest, ValidatesWithTheOptionsItIsGiven) {
    // One signed file is made first and verified once, and each row then validates that same file
    // with exactly one option set. A difference between rows can therefore come only from the
    // option.
    Variant prop = newProp(path("order.xml"));
    ScriptDriver request(prop);
    ASSERT_EQ(request.put(u"xmlNodePaths", text("X;")), S_OK);
    ASSERT_EQ(request.put(u"sigType", number(1)), S_OK);
    ASSERT_EQ(request.put(u"DigestAlgorithm", text("sha256")), S_OK);
    const Answer signature = run(u"Sign", prop);
    ASSERT_EQ(signature.error, "1") << signature.status;
    const std::string signedFile = scratch_.write("signed.xml", signature.xml).string();
    scratch_.write("broken.json", "{ not json");
    const Answer verified = run(u"Verify", newProp(signedFile));
    ASSERT_EQ(verified.error, "1");

    // Rows that leave the format alone expect the XML report, which is also what an empty format
    // gives. The refused rows cover an unknown format, a time that cannot be parsed, a policy file
    // that is not JSON and one that does not exist, and they share the code -48.
    const struct {
        const char16_t* property;  // the option set, by a name of any case
        std::string value;
        const char* error;
        const char* report;  // what the report holds; null when refused
    } kCases[] = {
        {u"ReportFormat", "", "1", "<ValidationReport xmlns=\"http://uri.etsi.org/19102/v1.4.1#\""},
        {u"reportformat", "JSON", "1", "\"indication\": \"TOTAL-PASSED\""},
        {u"ReportFormat", "summary", "1", "TOTAL-PASSED"},
        {u"ValidationTime", "2026-12-18T09:30:00+01:00", "1", "ValidationReport"},
        {u"ReportFormat", "pdf", "-48", nullptr},
        {u"ValidationTime", "yesterday", "-48", nullptr},
        {u"PolicyFile", path("broken.json"), "-48", nullptr},
        {u"policyFile", path("missing.json"), "-48", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        Variant check = newProp(signedFile);
        ASSERT_EQ(ScriptDriver(check).put(c.property, text(c.value)), S_OK);
        const Answer answer = run(u"validate", check);
        EXPECT_EQ(answer.hr, S_OK);
        ASSERT_EQ(answer.error, c.error) << answer.xml;
        if (c.report == nullptr) {
            EXPECT_EQ(answer.status, "");
            EXPECT_EQ(answer.xml, "");
            continue;
        }
        // The status is compared with what Verify returned for the same file instead of a fixed
        // text, so the test holds the two methods together without repeating how the status is
        // made up.
        EXPECT_EQ(answer.status, verified.status);
        EXPECT_NE(answer.xml.find(c.report), std::string::npos) << answer.xml;
    }
}

// Profile and TimestampUrl, reached by name: a XAdES B-T signature over a loopback
// time-stamping authority that xmlsec1 and `openssl ts -verify` accept, and the engine's
// refusals of what cannot be signed.
TEST_F(AutomationServerTest, SignsXadesWithTheProfileItIsGiven) {
    // The time-stamping authority must be running before Sign is called and stay alive through it,
    // because the request is sent during the signing. It belongs to the test's own hierarchy, so
    // the token can be checked against the same root.
    const HierarchyTimestamping timestamping(hierarchy_);
    Variant prop = newProp(path("order.xml"));
    ScriptDriver request(prop);
    ASSERT_EQ(request.put(u"xmlNodePaths", text("0;X;")), S_OK);
    ASSERT_EQ(request.put(u"sigType", number(1)), S_OK);
    ASSERT_EQ(request.put(u"DigestAlgorithm", text("sha256")), S_OK);
    ASSERT_EQ(request.put(u"profile", text("XAdES-T")), S_OK);
    ASSERT_EQ(request.put(u"TimestampUrl", text(timestamping.authority.url())), S_OK);
    const Answer answer = run(u"Sign", prop);
    ASSERT_EQ(answer.error, "1") << answer.status;
    // One signature must cost exactly one time-stamp request. The count is read before any
    // verifying is done, so a repeated or superfluous request can only have come from Sign.
    EXPECT_EQ(timestamping.authority.requestCount(), 1);
    const fs::path signedFile = scratch_.write("signed.xml", answer.xml);
    const ProgramRun core = xmlsecVerifyXades(signedFile, hierarchy_, {"item"});
    EXPECT_EQ(core.exitCode, 0) << core.output;
    // The core signature and the time-stamp token are separate proofs and are checked by separate
    // programs: xmlsec1 above covers the references and the signature value, and openssl here
    // covers the token against the certificate of the authority.
    const ProgramRun token =
        opensslVerifyTimestamp(signedFile, hierarchy_, timestamping.certificate);
    EXPECT_TRUE(timestampVerified(token)) << token.output;
    EXPECT_EQ(run(u"Verify", newProp(signedFile.string())).error, "1");

    struct Refusal {
        const char* profile;
        const char* url;
        bool password;
        const char* error;
    };
    // The rows give three reasons to refuse: a profile that needs a time-stamp but has no address,
    // -54; a XAdES profile combined with a password, -53; and an unknown profile name, -48.
    for (const Refusal& r :
         {Refusal{"xades-t", "", false, "-54"}, Refusal{"xades-b", "", true, "-53"},
          Refusal{"xades-q", "", false, "-48"}}) {
        SCOPED_TRACE(r.error);
        // Putting cFileNames first clears the password and the node paths left by the round
        // before. Without it the password of the second row would still be set in the third, which
        // is meant to be refused for its profile alone.
        ASSERT_EQ(request.put(u"cFileNames", text(path("order.xml"))), S_OK);
        ASSERT_EQ(request.put(u"xmlNodePaths", text("0;X;")), S_OK);
        ASSERT_EQ(request.put(u"Profile", text(r.profile)), S_OK);
        ASSERT_EQ(request.put(u"TimestampUrl", text(r.url)), S_OK);
        if (r.password) {
            ASSERT_EQ(request.put(u"hmacPassword", text(kPassword)), S_OK);
        }
        const Answer refused = run(u"Sign", prop);
        EXPECT_EQ(refused.error, r.error);
        EXPECT_EQ(refused.xml, "");
    }
}

// Callers compiled against the first Notar2COM.h call IProp and INotar through their function
// tables: the IIDs, the slots and the DISPIDs stay as published, whatever was added since.
TEST_F(AutomationServerTest, PublishedFunctionTablesStayAsTheyWere) {
    // An IID stands for a fixed function table. If members were added to one of these interfaces,
    // old callers would still ask for the same IID and get a table they were not built for, which
    // is why additions go into new interfaces with IIDs of their own.
    EXPECT_EQ(com::formatGuid(IID_IProp), "{86858C80-C9D1-4F94-85A1-0D418A01B2E4}");
    EXPECT_EQ(com::formatGuid(IID_INotar), "{4276A52D-D0B5-4E28-AC5D-2E009F938E3A}");
    EXPECT_EQ(com::formatGuid(IID_IResult), "{7E3E0B58-3466-412F-88E0-4D4137188B4F}");

    // The members of IProp as published, get then put of each, from slot 7 on.
    struct Published {
        const char16_t* name;
        DISPID id;
        VARTYPE type;
    };
    // The order of the rows is the order of the function table, and the type decides which
    // function signature the slot is called with. Moving a row would make the loop below call the
    // wrong slot, and a wrong type would pass an argument the callee reads differently.
    const Published props[] = {
        {u"cFileNames", 1, VT_BSTR}, {u"xmlNodePaths", 2, VT_BSTR}, {u"sigType", 3, VT_I2},
        {u"bShowDlg", 4, VT_I4},     {u"bCheckCRL", 5, VT_I4},      {u"cURIId", 6, VT_BSTR},
        {u"cSigId", 7, VT_BSTR},     {u"hmacPassword", 8, VT_BSTR},
    };
    using GetText = HRESULT (*)(void*, BSTR*);
    using PutText = HRESULT (*)(void*, BSTR);
    using GetShort = HRESULT (*)(void*, int16_t*);
    using PutShort = HRESULT (*)(void*, int16_t);
    using GetLong = HRESULT (*)(void*, int32_t*);
    using PutLong = HRESULT (*)(void*, int32_t);

    const Variant propValue = newProp(path("order.xml"));
    ComPtr<IProp> prop;
    ASSERT_EQ(ComPtr<IDispatch>(propValue->pdispVal).queryInterface(IID_IProp, prop), S_OK);
    void* const self = prop.get();
    // A COM interface pointer points to a word that holds the address of the function table.
    // Reading it here and calling the entries through plain function types does what a compiled
    // client does, and does not depend on the current C++ declaration of the interface.
    void* const* table = *static_cast<void* const* const*>(self);
    ScriptDriver byName(propValue);
    for (std::size_t i = 0; i < std::size(props); ++i) {
        const Published& p = props[i];
        SCOPED_TRACE(i);
        // Members start after the three functions of IUnknown and the four of IDispatch, at slot
        // 7, and each property takes two slots. For cSigId, i is 6, so its get is slot 19 and its
        // put slot 20.
        void* const get = table[com::kFirstMemberSlot + 2 * i];
        void* const put = table[com::kFirstMemberSlot + 2 * i + 1];
        // Each property gets a number of its own, 40 for cFileNames up to 47 for hmacPassword. Two
        // slots wired to one another's fields would therefore show as a wrong value when the
        // property is read by name below.
        const std::string value = std::to_string(40 + i);
        std::string read;
        if (p.type == VT_BSTR) {
            const Bstr written = Bstr::fromUtf8("value " + value);
            ASSERT_EQ(reinterpret_cast<PutText>(put)(self, written.get()), S_OK);
            Bstr back;
            ASSERT_EQ(reinterpret_cast<GetText>(get)(self, back.put()), S_OK);
            read = back.toUtf8();
            EXPECT_EQ(read, "value " + value);
        } else if (p.type == VT_I2) {
            ASSERT_EQ(reinterpret_cast<PutShort>(put)(self, static_cast<int16_t>(40 + i)), S_OK);
            int16_t back = 0;
            ASSERT_EQ(reinterpret_cast<GetShort>(get)(self, &back), S_OK);
            read = std::to_string(back);
        } else {
            ASSERT_EQ(reinterpret_cast<PutLong>(put)(self, static_cast<int32_t>(40 + i)), S_OK);
            int32_t back = 0;
            ASSERT_EQ(reinterpret_cast<GetLong>(get)(self, &back), S_OK);
            read = std::to_string(back);
        }
        EXPECT_NE(read.find(value), std::string::npos);
        Variant named;
        // Reading by name reaches the same object through IDispatch. Together with the slot calls
        // above this ties three things to each other for each member: its place in the table, its
        // name and, a few lines on, its DISPID.
        ASSERT_EQ(byName.get(p.name, named), S_OK);
        EXPECT_EQ(textOf(named), read);
        OLECHAR* names[] = {const_cast<OLECHAR*>(p.name)};
        DISPID id = DISPID_UNKNOWN;
        // The first argument is reserved by COM and has to be the null GUID. The names are passed
        // as non-const pointers by the signature of the method, which is the reason for the cast.
        ASSERT_EQ(prop->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, p.id);
    }

    // IProp2 is the same object and table, with DigestAlgorithm after IProp's members.
    ComPtr<IProp2> extended;
    ASSERT_EQ(prop.queryInterface(IID_IProp2, extended), S_OK);
    // Equal pointers mean that the newer interface extends the older one in a single table. That
    // is why the table read from the IProp pointer can be used below for slots beyond IProp's own
    // members.
    EXPECT_EQ(static_cast<void*>(extended.get()), self);
    // Eight properties with two slots each follow slot 7, so DigestAlgorithm has its get at 7 + 16
    // = 23 and its put at 24. The slots of the later interfaces are counted on from here.
    const std::size_t digestSlot = com::kFirstMemberSlot + 2 * std::size(props);
    const Bstr sha512 = Bstr::fromUtf8("sha512");
    ASSERT_EQ(reinterpret_cast<PutText>(table[digestSlot + 1])(self, sha512.get()), S_OK);
    Variant digest;
    ASSERT_EQ(byName.get(u"DigestAlgorithm", digest), S_OK);
    EXPECT_EQ(textOf(digest), "sha512");
    OLECHAR* digestName[] = {const_cast<OLECHAR*>(u"DigestAlgorithm")};
    DISPID digestId = DISPID_UNKNOWN;
    ASSERT_EQ(extended->GetIDsOfNames(GUID_NULL, digestName, 1, 0, &digestId), S_OK);
    EXPECT_EQ(digestId, 9);

    // IProp3 is the same object and table again, with Profile and TimestampUrl after them.
    ComPtr<IProp3> xades;
    ASSERT_EQ(prop.queryInterface(IID_IProp3, xades), S_OK);
    EXPECT_EQ(static_cast<void*>(xades.get()), self);
    EXPECT_EQ(com::formatGuid(IID_IProp2), "{DF6D8A23-E51D-4E25-BCE5-B2812D593310}");
    const struct {
        const char16_t* name;
        DISPID id;
        const char* value;
    } xadesMembers[] = {{u"Profile", 10, "xades-b"}, {u"TimestampUrl", 11, "http://tsa/"}};
    for (std::size_t i = 0; i < std::size(xadesMembers); ++i) {
        // The two slots of DigestAlgorithm are skipped first: Profile is at 25 and 26,
        // TimestampUrl at 27 and 28. Each value is put through the table and read by name, so a
        // slot shifted by one would be noticed.
        const std::size_t slot = digestSlot + 2 + 2 * i;
        const Bstr value = Bstr::fromUtf8(xadesMembers[i].value);
        ASSERT_EQ(reinterpret_cast<PutText>(table[slot + 1])(self, value.get()), S_OK);
        Variant named;
        ASSERT_EQ(byName.get(xadesMembers[i].name, named), S_OK);
        EXPECT_EQ(textOf(named), xadesMembers[i].value);
        OLECHAR* memberName[] = {const_cast<OLECHAR*>(xadesMembers[i].name)};
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(xades->GetIDsOfNames(GUID_NULL, memberName, 1, 0, &id), S_OK);
        EXPECT_EQ(id, xadesMembers[i].id);
    }

    // IProp5 is the same object and table again, with SignatureScheme after Cancel.
    ComPtr<IProp5> scheme;
    ASSERT_EQ(prop.queryInterface(IID_IProp5, scheme), S_OK);
    EXPECT_EQ(static_cast<void*>(scheme.get()), self);
    // The final + 1 is Cancel, a method and so a single slot between the property pairs. With the
    // numbers put in, 23 + 2 + 4 + 1 gives 30 for the get of SignatureScheme and 31 for its put.
    const std::size_t schemeSlot = digestSlot + 2 + 2 * std::size(xadesMembers) + 1;
    const Bstr pss = Bstr::fromUtf8("pss");
    ASSERT_EQ(reinterpret_cast<PutText>(table[schemeSlot + 1])(self, pss.get()), S_OK);
    Variant schemeValue;
    ASSERT_EQ(byName.get(u"SignatureScheme", schemeValue), S_OK);
    EXPECT_EQ(textOf(schemeValue), "pss");
    OLECHAR* schemeName[] = {const_cast<OLECHAR*>(u"SignatureScheme")};
    DISPID schemeId = DISPID_UNKNOWN;
    ASSERT_EQ(scheme->GetIDsOfNames(GUID_NULL, schemeName, 1, 0, &schemeId), S_OK);
    EXPECT_EQ(schemeId, 13);

    // IProp6 is the same object and table again, with the validation options after
    // SignatureScheme.
    ComPtr<IProp6> validation;
    ASSERT_EQ(prop.queryInterface(IID_IProp6, validation), S_OK);
    EXPECT_EQ(static_cast<void*>(validation.get()), self);
    const struct {
        const char16_t* name;
        DISPID id;
        const char* value;
    } validationMembers[] = {{u"ReportFormat", 14, "json"},
                             {u"ValidationTime", 15, "2026-12-18T09:30:00Z"},
                             {u"PolicyFile", 16, "/etc/policy.json"}};
    for (std::size_t i = 0; i < std::size(validationMembers); ++i) {
        // Counting goes on from SignatureScheme: ReportFormat starts at 32, ValidationTime at 34
        // and PolicyFile at 36, the put always one above the get. Here the get slots are called as
        // well, not just the puts.
        const std::size_t slot = schemeSlot + 2 + 2 * i;
        const Bstr value = Bstr::fromUtf8(validationMembers[i].value);
        ASSERT_EQ(reinterpret_cast<PutText>(table[slot + 1])(self, value.get()), S_OK);
        Variant named;
        ASSERT_EQ(byName.get(validationMembers[i].name, named), S_OK);
        EXPECT_EQ(textOf(named), validationMembers[i].value);
        Bstr back;
        ASSERT_EQ(reinterpret_cast<GetText>(table[slot])(self, back.put()), S_OK);
        EXPECT_EQ(back.toUtf8(), validationMembers[i].value);
        OLECHAR* memberName[] = {const_cast<OLECHAR*>(validationMembers[i].name)};
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(validation->GetIDsOfNames(GUID_NULL, memberName, 1, 0, &id), S_OK);
        EXPECT_EQ(id, validationMembers[i].id);
    }

    // INotar: Sign, CreatePropObject, Verify, Version.
    ComPtr<INotar> notar;
    ASSERT_EQ(ComPtr<IDispatch>(notar_.get()).queryInterface(IID_INotar, notar), S_OK);
    // Without properties to write, the INotar table has one slot per member: Sign at 7,
    // CreatePropObject at 8, Verify at 9 and the getter of Version at 10. Validate, added by
    // INotar2, follows at 11.
    void* const* notarTable = *reinterpret_cast<void* const* const*>(notar.get());
    using CreateProp = HRESULT (*)(void*, IProp**);
    using GetVersion = HRESULT (*)(void*, BSTR*);
    using Request = HRESULT (*)(void*, IProp*, IResult**);
    ComPtr<IProp> created;
    ASSERT_EQ(reinterpret_cast<CreateProp>(notarTable[com::kFirstMemberSlot + 1])(notar.get(),
                                                                                  created.put()),
              S_OK);
    ASSERT_TRUE(created);
    Bstr version;
    ASSERT_EQ(reinterpret_cast<GetVersion>(notarTable[com::kFirstMemberSlot + 3])(notar.get(),
                                                                                  version.put()),
              S_OK);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix; what follows it in the version line is left open.
    EXPECT_EQ(version.toUtf8().rfind("Notar 2.0 ", 0), 0u);
    // Sign, then Verify what it made, each through its slot.
    const Bstr notes = Bstr::fromUtf8(path("notes.txt"));
    const Bstr password = Bstr::fromUtf8(kPassword);
    // The file name has to be put before the password, since putting it clears the password. The
    // same pair is repeated further down, when this Prop is turned from a signing request into a
    // verifying one.
    ASSERT_EQ(created->put_cFileNames(notes.get()), S_OK);
    ASSERT_EQ(created->put_hmacPassword(password.get()), S_OK);
    ComPtr<IResult> signature;
    ASSERT_EQ(reinterpret_cast<Request>(notarTable[com::kFirstMemberSlot])(
                  notar.get(), created.get(), signature.put()),
              S_OK);
    int16_t error = 0;
    ASSERT_EQ(signature->get_error(&error), S_OK);
    ASSERT_EQ(error, 1);
    Bstr xml;
    ASSERT_EQ(signature->get_xml(xml.put()), S_OK);
    const Bstr signedFile = Bstr::fromUtf8(scratch_.write("notes.sig.xml", xml.toUtf8()).string());
    ASSERT_EQ(created->put_cFileNames(signedFile.get()), S_OK);
    ASSERT_EQ(created->put_hmacPassword(password.get()), S_OK);
    ComPtr<IResult> verdict;
    ASSERT_EQ(reinterpret_cast<Request>(notarTable[com::kFirstMemberSlot + 2])(
                  notar.get(), created.get(), verdict.put()),
              S_OK);
    ASSERT_EQ(verdict->get_error(&error), S_OK);
    EXPECT_EQ(error, 1);

    // INotar2 is the same object and table, with Validate after INotar's members.
    ComPtr<INotar2> notar2;
    ASSERT_EQ(notar.queryInterface(IID_INotar2, notar2), S_OK);
    EXPECT_EQ(static_cast<void*>(notar2.get()), static_cast<void*>(notar.get()));
    ComPtr<IResult> validated;
    // Validate gets the Prop as Verify left it, with file name and password still in place. A
    // method call does not use up the request, so one Prop can serve several calls in a row.
    ASSERT_EQ(reinterpret_cast<Request>(notarTable[com::kFirstMemberSlot + 4])(
                  notar.get(), created.get(), validated.put()),
              S_OK);
    ASSERT_EQ(validated->get_error(&error), S_OK);
    EXPECT_EQ(error, 1);
    Bstr report;
    ASSERT_EQ(validated->get_xml(report.put()), S_OK);
    EXPECT_NE(report.toUtf8().find("ValidationReport"), std::string::npos);
    OLECHAR* validateName[] = {const_cast<OLECHAR*>(u"Validate")};
    DISPID validateId = DISPID_UNKNOWN;
    ASSERT_EQ(notar2->GetIDsOfNames(GUID_NULL, validateName, 1, 0, &validateId), S_OK);
    EXPECT_EQ(validateId, 5);
}

// Cancel, called from a second thread while Sign runs with the Prop on the first, stops a
// long signing: the Result carries -64 and nothing else.  Scripts reach it by name, C++
// callers through IProp4, the same object and function table as IProp3 with Cancel after
// TimestampUrl.  The next request with the Prop runs as usual.
TEST_F(AutomationServerTest, CancelFromASecondThreadStopsALongSigning) {
    // One byte is written and the file is then extended to 300 << 20, that is 314572800 bytes, the
    // rest reading as zeros. The size is there to keep Sign busy long enough for the other thread
    // to reach it; a small file could be finished before the first Cancel.
    const fs::path large = scratch_.write("large.bin", "x");
    fs::resize_file(large, 300u << 20);
    using CancelCall = HRESULT (*)(void*);
    struct Way {
        const char* name;
        std::function<HRESULT(const Variant& prop)> cancel;
    };
    // Three ways lead to the same method: by name as a script does, through the C++ declaration of
    // IProp4, and through the raw slot as a client compiled earlier would. Each goes through a
    // complete signing, cancelling and signing again.
    const Way ways[] = {
        {"late-bound",
         [](const Variant& prop) {
             Variant ignored;
             return ScriptDriver(prop).call(u"Cancel", {}, ignored);
         }},
        {"IProp4",
         [](const Variant& prop) {
             ComPtr<IProp4> cancellable;
             const HRESULT hr =
                 ComPtr<IDispatch>(prop->pdispVal).queryInterface(IID_IProp4, cancellable);
             return FAILED(hr) ? hr : cancellable->Cancel();
         }},
        {"IProp4 function table",
         [](const Variant& prop) {
             ComPtr<IProp4> cancellable;
             const HRESULT hr =
                 ComPtr<IDispatch>(prop->pdispVal).queryInterface(IID_IProp4, cancellable);
             if (FAILED(hr)) {
                 return hr;
             }
             // IProp's eight properties, DigestAlgorithm, Profile and TimestampUrl, each a get
             // and a put, then Cancel.
             void* const self = cancellable.get();
             void* const* table = *static_cast<void* const* const*>(self);
             // Eleven properties with two slots each precede Cancel: 7 + 22 = 29. This is the slot
             // that the function table test leaves out between TimestampUrl at 27 and 28 and
             // SignatureScheme at 30.
             return reinterpret_cast<CancelCall>(table[com::kFirstMemberSlot + 2 * 11])(self);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Variant prop = newProp(large.string());
        ScriptDriver request(prop);
        ASSERT_EQ(request.put(u"sigType", number(2)), S_OK);
        ASSERT_EQ(request.put(u"hmacPassword", text(kPassword)), S_OK);

        std::atomic<bool> signing{true};
        // Starting from a failure code makes sure that a thread which never got to call Cancel is
        // not mistaken for a success. Both variables are atomic because the two threads use them
        // without any other synchronisation.
        std::atomic<HRESULT> cancelled{E_FAIL};
        // Cancel until Sign returns: one that came before the request started is forgotten.
        std::thread canceller([&] {
            // A single Cancel would be a race: sent before Sign has started, it has no effect.
            // Repeating it every 20 milliseconds until Sign has returned makes one of the calls
            // fall into the running request, whatever the timing of the threads.
            while (signing.load()) {
                cancelled.store(way.cancel(prop));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const Answer answer = run(u"Sign", prop);
        // The flag is cleared before the join, or the loop would never end. Nothing that could
        // leave the test early stands between starting the thread and joining it: destroying a
        // thread that is still joinable terminates the program, and the lambda refers to local
        // variables.
        signing.store(false);
        canceller.join();
        EXPECT_EQ(cancelled.load(), S_OK);
        EXPECT_EQ(answer.hr, S_OK);
        EXPECT_EQ(answer.error, "-64");
        EXPECT_EQ(answer.status, "");
        EXPECT_EQ(answer.xml, "");

        // The same Prop signs again, from the start.
        ASSERT_EQ(request.put(u"cFileNames", text(path("notes.txt"))), S_OK);
        // Putting cFileNames has just cleared the password, so it is put again; the signature type
        // 2 has survived. That this Sign succeeds also shows that the many earlier Cancel calls
        // leave no mark on the next request.
        ASSERT_EQ(request.put(u"hmacPassword", text(kPassword)), S_OK);
        const Answer next = run(u"Sign", prop);
        EXPECT_EQ(next.error, "1") << next.status;
        EXPECT_NE(next.xml.find("</ds:Signature>"), std::string::npos);
    }
}

// Sign with the defaults answers as the engine's sign does, though a Prop of this server goes
// to signWithOptions for Cancel: a certificate with an elliptic-curve key is refused (-5)
// after its time and chain were checked.  With a SHA-2 digest it signs with ECDSA.
TEST_F(AutomationServerTest, TheDefaultsRefuseAnEllipticCurveKeyAsSignDoes) {
    // The certificate is issued by the same hierarchy as the usual signer, so its time and chain
    // are in order and the kind of key is the one thing that can be refused. The status 11XX
    // together with -5 shows that those checks came first.
    CertificateSpec spec = named("Elliptic Signer");
    spec.ellipticKey = true;
    const TestCertificate elliptic = hierarchy_.issue(spec);
    store_.addToMy(elliptic, "elliptic");
    setenv("NOTAR2_CERT", elliptic.thumbprintHex().c_str(), 1);
    // Type 0 goes without node paths and signs the whole file, while types 1 and 2 name nodes.
    // Running the three types shows that the refusal depends on the key and the default digest,
    // not on the form of the signature.
    const std::pair<int, const char*> requests[] = {{0, ""}, {1, "0;X;"}, {2, "0;X;"}};
    for (const auto& [type, paths] : requests) {
        SCOPED_TRACE(type);
        Variant prop = newProp(path("order.xml"));
        ScriptDriver request(prop);
        ASSERT_EQ(request.put(u"xmlNodePaths", text(paths)), S_OK);
        ASSERT_EQ(request.put(u"sigType", number(type)), S_OK);
        const Answer refused = run(u"Sign", prop);
        EXPECT_EQ(refused.error, "-5");
        EXPECT_EQ(refused.status, "11XX");
        EXPECT_EQ(refused.xml, "");

        // Nothing but the digest changes between the two calls; paths and type stay in the Prop.
        // The same key that was refused now signs, so the refusal belongs to the SHA-1 default and
        // not to elliptic-curve keys as such.
        ASSERT_EQ(request.put(u"DigestAlgorithm", text("sha256")), S_OK);
        const Answer made = run(u"Sign", prop);
        EXPECT_EQ(made.error, "1") << made.status;
        EXPECT_NE(made.xml.find("xmldsig-more#ecdsa-sha256"), std::string::npos) << made.xml;
    }
}

TEST_F(AutomationServerTest, VersionIsTheEnginesLine) {
    Variant version;
    ASSERT_EQ(notar_.get(u"version", version), S_OK);
    const std::string line = textOf(version);
    EXPECT_EQ(line.rfind("Notar 2.0 ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    // The name is known, so the lookup succeeds, but the member has no put. That is a different
    // answer from the one for a name that does not exist, which is DISP_E_UNKNOWNNAME.
    EXPECT_EQ(notar_.put(u"Version", text("3.0")), DISP_E_MEMBERNOTFOUND);
}

TEST_F(AutomationServerTest, ReportsScriptMistakesWithTheDispatchCodes) {
    Variant prop = newProp(path("order.xml"));
    Variant notAProp = text("order.xml");
    Variant resultObject;
    {
        // A Result is an object, but not a request.
        ScriptDriver resultClass = create(u"Notar2COM.Result");
        ASSERT_TRUE(resultClass);
        // resultObject lives on after resultClass has gone at the end of this block, so it has to
        // hold a reference of its own for the call further down.
        resultObject = Variant(resultClass.get());
    }
    Variant out;
    // The name begins like Sign, but a name must match as a whole, and the failure comes from the
    // lookup before anything is invoked. The calls after it use a valid name and fail one stage
    // later, on the number and then on the types of the arguments.
    EXPECT_EQ(notar_.call(u"Signature", {&prop}, out), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(notar_.call(u"sign", {}, out), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(notar_.call(u"sign", {&prop, &prop}, out), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(notar_.call(u"sign", {&notAProp}, out), DISP_E_TYPEMISMATCH);
    // Being an object is not enough: a Result is an IDispatch like a Prop but does not offer the
    // request interface, so it gets the same answer as the plain text one line above.
    EXPECT_EQ(notar_.call(u"sign", {&resultObject}, out), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(ScriptDriver(prop).put(u"sigType", text("enveloped")), DISP_E_TYPEMISMATCH);

    // Through the function table, null pointers are refused.
    ComPtr<INotar> notar;
    ASSERT_EQ(ComPtr<IDispatch>(notar_.get()).queryInterface(IID_INotar, notar), S_OK);
    ComPtr<IResult> result;
    // The result pointer is valid in this call and the next, so the refusal is about the missing
    // Prop. The last two calls turn it round and leave out the place for the answer.
    EXPECT_EQ(notar->Sign(nullptr, result.put()), E_POINTER);
    EXPECT_EQ(notar->Verify(nullptr, result.put()), E_POINTER);
    EXPECT_EQ(notar->CreatePropObject(nullptr), E_POINTER);
    EXPECT_EQ(notar->get_Version(nullptr), E_POINTER);
}

TEST_F(AutomationServerTest, ObjectsAnswerTheirOwnInterfacesOnly) {
    struct Case {
        const char16_t* progId;
        IID own;
        IID foreign;
    };
    // Each row pairs an interface the object must offer with one that belongs to another class of
    // the same server. Versioned and plain ProgIDs are mixed, so both forms are also shown to
    // create objects.
    for (const Case& c : {Case{u"Notar2COM.Notar", IID_INotar, IID_IProp},
                          Case{u"Notar2COM.Notar.1", IID_INotar2, IID_IProp6},
                          Case{u"Notar2COM.Prop.1", IID_IProp, IID_IResult},
                          Case{u"Notar2COM.Prop.1", IID_IProp2, IID_INotar},
                          Case{u"Notar2COM.Prop.1", IID_IProp3, IID_IResult},
                          Case{u"Notar2COM.Prop", IID_IProp4, IID_INotar},
                          Case{u"Notar2COM.Prop", IID_IProp5, IID_IResult},
                          Case{u"Notar2COM.Prop", IID_IProp6, IID_INotar2},
                          Case{u"Notar2COM.Result", IID_IResult, IID_IProp3}}) {
        ScriptDriver object = create(c.progId);
        ASSERT_TRUE(object);
        ComPtr<IDispatch> dispatch(object.get());
        ComPtr<IUnknown> found;
        EXPECT_EQ(dispatch.queryInterface(c.own, found), S_OK);
        EXPECT_EQ(dispatch.queryInterface(IID_IUnknown, found), S_OK);
        EXPECT_EQ(dispatch.queryInterface(c.foreign, found), E_NOINTERFACE);
        // The class factory is a separate object, reached through DllGetClassObject. An instance
        // that answered for IClassFactory would be mixing the two roles.
        EXPECT_EQ(dispatch.queryInterface(IID_IClassFactory, found), E_NOINTERFACE);
        unsigned int count = 0;
        EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
    }
}

TEST_F(AutomationServerTest, ClassObjectsAndTheUnloadRule) {
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT (*)();
    // SetUp has caused the server to be loaded, and RTLD_NOLOAD insists on that copy, whose object
    // and lock counts are the ones to be watched. The handle is a reference of its own and must be
    // closed before the unload check at the end.
    void* server = dlopen(NOTAR2_SERVER, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(server, nullptr);
    const auto getClassObject =
        reinterpret_cast<GetClassObject>(dlsym(server, "DllGetClassObject"));
    const auto canUnloadNow = reinterpret_cast<CanUnloadNow>(dlsym(server, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnloadNow, nullptr);

    ComPtr<IClassFactory> factory;
    // The interface id of IDispatch is a well-formed GUID that is no class of this server, which
    // makes it a convenient unknown class id.
    EXPECT_EQ(
        getClassObject(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
        CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(
        getClassObject(CLSID_Prop, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
        S_OK);

    // Aggregation: an outer object gets the inner unknown, and only that.
    ComPtr<IUnknown> outer(notar_.get());
    ComPtr<IUnknown> inner;
    void* object = nullptr;
    // COM allows an aggregated object to be created only by asking for IUnknown, because the outer
    // object needs the inner one's own unknown to control its lifetime. Any other interface is
    // refused, and the output pointer has to stay null.
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IProp, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &object), S_OK);
    // CreateInstance hands over a reference that the caller owns. Attaching takes it over as it
    // is; an ordinary assignment would add a second one, the inner object would never go away, and
    // the unload checks below would fail.
    inner.attach(static_cast<IUnknown*>(object));
    ComPtr<IProp> aggregated;
    ASSERT_EQ(inner.queryInterface(IID_IProp, aggregated), S_OK);
    ComPtr<INotar> throughOuter;
    // An aggregated interface passes queryInterface on to the outer object. The Prop itself has no
    // INotar, so success here can only come from the Notar object that stands outside.
    EXPECT_EQ(aggregated.queryInterface(IID_INotar, throughOuter), S_OK);  // asks the outer
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IProp, nullptr), E_POINTER);
    // Interfaces of the inner object are released before its own unknown, and the outer object
    // goes last, because the aggregated interface counts its references on the outer one. Each of
    // them must be gone before DllCanUnloadNow can say yes.
    throughOuter = nullptr;
    aggregated = nullptr;
    inner = nullptr;
    outer = nullptr;

    factory = nullptr;
    // Declared outside the block so that it outlives the Prop. After the block and the release of
    // notar_ the Result is the last object of the server, and it alone has to keep the library
    // from being unloaded.
    Variant result;
    {
        Variant prop = newProp(path("order.xml"));
        ASSERT_EQ(ScriptDriver(prop).put(u"hmacPassword", text(kPassword)), S_OK);
        ASSERT_EQ(notar_.call(u"sign", {&prop}, result), S_OK);
    }
    notar_ = ScriptDriver();
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "a Result is still held";
    result = Variant();
    EXPECT_EQ(canUnloadNow(), S_OK);

    // Held from outside, a class object holds the server, as does LockServer.
    ASSERT_EQ(
        getClassObject(CLSID_Result, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
        S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    factory = nullptr;
    EXPECT_EQ(canUnloadNow(), S_OK);
    ASSERT_EQ(
        getClassObject(CLSID_Notar, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
        S_OK);
    // The lock is a count kept by the server and not by the factory object. It outlasts the
    // release of this factory and is taken back through a newly fetched one, so each LockServer(1)
    // needs its LockServer(0), from whichever factory.
    EXPECT_EQ(factory->LockServer(1), S_OK);
    factory = nullptr;
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    ASSERT_EQ(
        getClassObject(CLSID_Notar, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
        S_OK);
    EXPECT_EQ(factory->LockServer(0), S_OK);
    factory = nullptr;
    EXPECT_EQ(canUnloadNow(), S_OK);
    // The test gives up its own handle first, since the loader keeps a library as long as any
    // reference is left. From here on canUnloadNow and getClassObject must not be called, as their
    // code may be unmapped.
    dlclose(server);

    CoFreeUnusedLibraries();
    // This closes the circle: DllCanUnloadNow said yes, CoFreeUnusedLibraries acted on it, and the
    // library is no longer mapped. The earlier answers alone would not show that the unloading
    // really takes place.
    EXPECT_FALSE(serverLoaded());
}

}  // namespace
}  // namespace notar2::test
