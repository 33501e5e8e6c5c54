// The automation server used as scripts use it: registered with notar2-regsvr, created by
// ProgID, driven by member names through IDispatch, with the real engine behind it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Notar2COM.h"
#include "ScratchDir.h"
#include "ScriptDriver.h"
#include "Verifiers.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/ClassLoader.h"
#include "notar2/com/Registry.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;
using com::Bstr;
using com::ComPtr;
using com::Variant;

constexpr const char* kPassword = "s3cr\xC3\xA9t";

bool serverLoaded() {
    void* handle = dlopen(NOTAR2_SERVER, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

class AutomationServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hierarchy_.install(store_);
        signer_ = hierarchy_.issue(named("Script Signer"));
        store_.addToMy(signer_, "signer");
        setenv("NOTAR2_CERT", signer_.thumbprintHex().c_str(), 1);
        scratch_.write("order.xml", "<order><item>one</item><item>two</item></order>");
        scratch_.write("hmac.key", kPassword);
        scratch_.write("notes.txt", "not XML\n");
        scratch_.write("root.pem", hierarchy_.root.pem());
        scratch_.write("intermediate.pem", hierarchy_.intermediate.pem());
        const ProgramRun registered = runProgram({NOTAR2_REGSVR, NOTAR2_SERVER});
        ASSERT_EQ(registered.exitCode, 0) << registered.output;
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        notar_ = create(u"Notar2COM.Notar");
        ASSERT_TRUE(notar_);
    }
    void TearDown() override {
        notar_ = ScriptDriver();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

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
        Variant prop;
        EXPECT_EQ(notar_.call(u"CreatePropObject", {}, prop), S_OK);
        EXPECT_EQ(ScriptDriver(prop).put(u"cFileNames", text(fileNames)), S_OK);
        return prop;
    }

    // notar.<method>(prop), returning the Result's error, status and xml.
    struct Answer {
        HRESULT hr;
        std::string error;
        std::string status;
        std::string xml;
    };
    Answer run(const char16_t* method, const Variant& prop) {
        Variant result;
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

    ScratchDir scratch_;
    TestStore store_{scratch_.path() / "store"};
    TestHierarchy hierarchy_;
    TestCertificate signer_;
    ScriptDriver notar_;
};

TEST_F(AutomationServerTest, RegistersEachClassOnceAndRemovesItAgain) {
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"Notar", "{4CCF33D4-55FF-45DD-9533-26229C51908B}", "Notar Class"},
        {"Prop", "{DD7BB293-B482-4FA0-BE77-6E510B6E0109}", "Prop Class"},
        {"Result", "{9217EECC-1031-4D4F-8F40-1A7326D716FE}", "Result Class"},
    };
    const std::string classKey = "CLSID\\{4CCF33D4-55FF-45DD-9533-26229C51908B}";
    ASSERT_EQ(com::RegSetValue(classKey + "\\Stale", "", "left from an older version"), S_OK);
    ASSERT_EQ(runProgram({NOTAR2_REGSVR, NOTAR2_SERVER}).exitCode, 0);

    for (const auto& [name, clsid, description] : expected) {
        const std::string progId = "Notar2COM." + name;
        const std::string key = "CLSID\\" + clsid;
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
        EXPECT_TRUE(fs::equivalent(*server, NOTAR2_SERVER));
        // Replaced, not merged: exactly these subkeys, the stale one gone.
        EXPECT_EQ(com::RegEnumKeys(key),
                  (std::vector<std::string>{"InprocServer32", "ProgID", "Programmable", "TypeLib",
                                            "VersionIndependentProgID"}));
    }
    EXPECT_EQ(com::RegEnumKeys("TypeLib\\{269385D6-5E42-41C8-98FB-44B449C09C81}"),
              std::vector<std::string>{"1.0"});
    EXPECT_EQ(com::RegEnumKeys("Interface").size(), 3u);

    const ProgramRun removed = runProgram({NOTAR2_REGSVR, "-u", NOTAR2_SERVER});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_EQ(com::RegEnumKeys(""), (std::vector<std::string>{"CLSID", "Interface", "TypeLib"}));
    for (const char* parent : {"CLSID", "Interface", "TypeLib"}) {
        EXPECT_TRUE(com::RegEnumKeys(parent).empty()) << parent;
    }
}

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
    EXPECT_EQ(error.type(), VT_I2);
    EXPECT_EQ(error->iVal, 1);
    ASSERT_EQ(answer.get(u"xml", xml), S_OK);
    ASSERT_EQ(answer.get(u"XML", again), S_OK);
    EXPECT_EQ(textOf(xml), textOf(again));
    const fs::path signedFile = scratch_.write("signed.xml", textOf(xml));
    const ProgramRun checked =
        xmlsecVerify(signedFile, {"--hmackey", "hmac.key", "--id-attr:Id", "item"});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;

    Variant verifyProp = newProp(signedFile.string());
    ASSERT_EQ(ScriptDriver(verifyProp).put(u"hmacPassword", text(kPassword)), S_OK);
    const Answer verdict = run(u"verify", verifyProp);
    EXPECT_EQ(verdict.hr, S_OK);
    EXPECT_EQ(verdict.error, "1");
    EXPECT_EQ(verdict.status.size(), 4u) << verdict.status;
    EXPECT_EQ(verdict.xml, "");
}

TEST_F(AutomationServerTest, EmptyPasswordSignsWithThePickedCertificate) {
    Variant prop = newProp(path("order.xml"));
    ASSERT_EQ(ScriptDriver(prop).put(u"xmlNodePaths", text("0;X;")), S_OK);
    ASSERT_EQ(ScriptDriver(prop).put(u"hmacPassword", text("")), S_OK);
    const Answer signedWithCertificate = run(u"Sign", prop);
    EXPECT_EQ(signedWithCertificate.error, "1") << signedWithCertificate.status;
    EXPECT_NE(signedWithCertificate.xml.find(signer_.base64Der().substr(0, 40)), std::string::npos);

    // A certificate problem still hands out the signature, with the problem's code.
    fs::remove(store_.root() / "CA" / "intermediate.pem");
    const Answer partial = run(u"Sign", prop);
    EXPECT_EQ(partial.hr, S_OK);
    EXPECT_EQ(partial.error, "-22");
    EXPECT_EQ(partial.status, "10XX");
    EXPECT_NE(partial.xml.find("SignatureValue"), std::string::npos);
}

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
        values.emplace_back(u"bShowDlg", Variant(true));
        values.emplace_back(u"bCheckCRL", number(5));
        return values;
    }();
    for (const auto& [name, value] : puts) {
        ASSERT_EQ(request.put(name, value), S_OK);
    }
    ASSERT_EQ(request.put(u"cFileNames", text(path("order.xml"))), S_OK);

    const std::vector<std::pair<std::u16string, std::string>> after = {
        {u"xmlNodePaths", ""}, {u"cURIId", ""},
        {u"cSigId", ""},       {u"hmacPassword", ""},
        {u"sigType", "7"},     {u"bShowDlg", "-1"},
        {u"bCheckCRL", "5"},   {u"cFileNames", path("order.xml")},
    };
    for (const auto& [name, value] : after) {
        Variant read;
        ASSERT_EQ(request.get(name, read), S_OK);
        EXPECT_EQ(textOf(read), value);
    }
    // Without node paths an XML file is signed whole, which only a detached signature may do;
    // and no range checks on the way in: the engine refuses the signature type.
    EXPECT_EQ(run(u"Sign", prop).error, "-47");
    ASSERT_EQ(request.put(u"cFileNames", text(path("notes.txt"))), S_OK);
    EXPECT_EQ(run(u"Sign", prop).error, "-46");
}

TEST_F(AutomationServerTest, VersionIsTheEnginesLine) {
    Variant version;
    ASSERT_EQ(notar_.get(u"version", version), S_OK);
    const std::string line = textOf(version);
    EXPECT_EQ(line.rfind("Notar 2.0 ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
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
        resultObject = Variant(resultClass.get());
    }
    Variant out;
    EXPECT_EQ(notar_.call(u"Signature", {&prop}, out), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(notar_.call(u"sign", {}, out), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(notar_.call(u"sign", {&prop, &prop}, out), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(notar_.call(u"sign", {&notAProp}, out), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(notar_.call(u"sign", {&resultObject}, out), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(ScriptDriver(prop).put(u"sigType", text("enveloped")), DISP_E_TYPEMISMATCH);

    // Through the function table, null pointers are refused.
    ComPtr<INotar> notar;
    ASSERT_EQ(ComPtr<IDispatch>(notar_.get()).queryInterface(IID_INotar, notar), S_OK);
    ComPtr<IResult> result;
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
    for (const Case& c : {Case{u"Notar2COM.Notar", IID_INotar, IID_IProp},
                          Case{u"Notar2COM.Prop.1", IID_IProp, IID_IResult},
                          Case{u"Notar2COM.Result", IID_IResult, IID_INotar}}) {
        ScriptDriver object = create(c.progId);
        ASSERT_TRUE(object);
        ComPtr<IDispatch> dispatch(object.get());
        ComPtr<IUnknown> found;
        EXPECT_EQ(dispatch.queryInterface(c.own, found), S_OK);
        EXPECT_EQ(dispatch.queryInterface(IID_IUnknown, found), S_OK);
        EXPECT_EQ(dispatch.queryInterface(c.foreign, found), E_NOINTERFACE);
        EXPECT_EQ(dispatch.queryInterface(IID_IClassFactory, found), E_NOINTERFACE);
        unsigned int count = 0;
        EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
    }
}

TEST_F(AutomationServerTest, ClassObjectsAndTheUnloadRule) {
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT (*)();
    void* server = dlopen(NOTAR2_SERVER, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(server, nullptr);
    const auto getClassObject =
        reinterpret_cast<GetClassObject>(dlsym(server, "DllGetClassObject"));
    const auto canUnloadNow = reinterpret_cast<CanUnloadNow>(dlsym(server, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnloadNow, nullptr);

    ComPtr<IClassFactory> factory;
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
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IProp, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &object), S_OK);
    inner.attach(static_cast<IUnknown*>(object));
    ComPtr<IProp> aggregated;
    ASSERT_EQ(inner.queryInterface(IID_IProp, aggregated), S_OK);
    ComPtr<INotar> throughOuter;
    EXPECT_EQ(aggregated.queryInterface(IID_INotar, throughOuter), S_OK);  // asks the outer
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IProp, nullptr), E_POINTER);
    throughOuter = nullptr;
    aggregated = nullptr;
    inner = nullptr;
    outer = nullptr;

    factory = nullptr;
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
    EXPECT_EQ(factory->LockServer(1), S_OK);
    factory = nullptr;
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    ASSERT_EQ(
        getClassObject(CLSID_Notar, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
        S_OK);
    EXPECT_EQ(factory->LockServer(0), S_OK);
    factory = nullptr;
    EXPECT_EQ(canUnloadNow(), S_OK);
    dlclose(server);

    CoFreeUnusedLibraries();
    EXPECT_FALSE(serverLoaded());
}

}  // namespace
}  // namespace notar2::test
