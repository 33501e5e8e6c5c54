/*
 * Checks type library registration end to end against a real loaded module. The fixture loads the
 * test server and calls its DllRegisterServer before each test body, so the tests start from a
 * registered class and library. They then read the registry keys directly, load the library back
 * through them, or create the server's object and call it late bound. Several tests change or
 * remove keys first to see which lookups fail. The resource test at the end needs no registration
 * and uses Server without the fixture.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DispatchTestCounter.h"
#include "ScratchDir.h"
#include "TestServer.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/ClassLoader.h"
#include "notar2/com/Registry.h"
#include "notar2/com/Resources.h"
#include "notar2/com/TypeLibRegistration.h"
#include "notar2/com/Variant.h"

namespace notar2::com {
namespace {

const std::string kLibId = formatGuid(test::LIBID_CounterLib);
// The version part is major.minor in hexadecimal: 1.0 here, while minor version 10 would be
// written "1.a".
const std::string kVersionKey = "TypeLib\\" + kLibId + "\\1.0";
const std::string kInterfaceKey = "Interface\\" + formatGuid(test::IID_ICounter);

// The test server, loaded for the duration of a test to call its exports.
class Server {
  public:
    // RTLD_LOCAL keeps the server's symbols out of the global scope, so its exports are reached
    // through this handle.
    Server() : handle_(dlopen(NOTAR2_TEST_SERVER, RTLD_NOW | RTLD_LOCAL)) {}
    ~Server() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    // A copy would close the same handle a second time.
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Fits exports that take no arguments and return an HRESULT. A name that is not exported gives
    // E_FAIL, so it shows up as a failed expectation rather than a call through null.
    HRESULT call(const char* name) const {
        const auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(handle_, name));
        return fn != nullptr ? fn() : E_FAIL;
    }
    void* handle() const { return handle_; }

  private:
    void* handle_;
};

class ComTypeLibRegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<Server>();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // an unregistered server.
        ASSERT_EQ(server_->call("DllRegisterServer"), S_OK);
    }
    // Runs before the fixture's members are destroyed, so server_, unless a test has reset it,
    // still holds its own handle while the class loader lets unused modules go.
    void TearDown() override { CoFreeUnusedLibraries(); }

    notar2::test::ScratchDir scratch_;
    std::unique_ptr<Server> server_;
};

TEST_F(ComTypeLibRegistrationTest, WritesTheLibraryAndInterfaceKeys) {
    // Pairs of key and default value. Under the version key, "0" is the locale and "linux64" the
    // platform. The proxy class is the standard Automation marshaler, which works from the type
    // library, hence the interface's link back to kLibId.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {kVersionKey, "Counters for the tests"},
        {kVersionKey + "\\0\\linux64", NOTAR2_TEST_SERVER},
        {kVersionKey + "\\FLAGS", "0"},
        {kInterfaceKey, "ICounter"},
        {kInterfaceKey + "\\ProxyStubClsid32", "{00020424-0000-0000-C000-000000000046}"},
        {kInterfaceKey + "\\TypeLib", kLibId},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(RegQueryValue(key, ""), value) << key;
    }
    EXPECT_EQ(RegQueryValue(kInterfaceKey + "\\TypeLib", "Version"), "1.0");
    const auto helpDir = RegQueryValue(kVersionKey + "\\HELPDIR", "");
    ASSERT_TRUE(helpDir.has_value());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // help directory is a leading part of the module's path.
    EXPECT_EQ(std::string(NOTAR2_TEST_SERVER).rfind(*helpDir + "/", 0), 0u) << *helpDir;

    // Registering again replaces, and removal leaves the shared parents only.
    EXPECT_EQ(server_->call("DllRegisterServer"), S_OK);
    EXPECT_EQ(RegEnumKeys("Interface").size(), 1u);
    EXPECT_EQ(server_->call("DllUnregisterServer"), S_OK);
    EXPECT_TRUE(RegEnumKeys("TypeLib").empty());
    EXPECT_TRUE(RegEnumKeys("Interface").empty());
    // The server has already removed this entry, so a second removal has nothing to find and
    // reports an error instead of succeeding quietly.
    EXPECT_EQ(UnRegisterTypeLib(test::LIBID_CounterLib, 1, 0, 0, SYS_LINUX64),
              TYPE_E_REGISTRYACCESS);
}

TEST_F(ComTypeLibRegistrationTest, RemovalKeepsWhatOtherLibrariesRegistered) {
    // An interface that names a different library in its TypeLib key must survive, so removal has
    // to compare that value and not just clear the Interface key.
    ASSERT_EQ(RegSetValue("Interface\\{00000000-0000-0000-0000-0000000000AA}\\TypeLib", "",
                          "{00000000-0000-0000-0000-0000000000BB}"),
              S_OK);
    // A second platform under the same version: removing linux64 must leave the version key in
    // place for win32.
    ASSERT_EQ(RegSetValue(kVersionKey + "\\0\\win32", "", "/elsewhere/counter.dll"), S_OK);
    EXPECT_EQ(server_->call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(RegEnumKeys("Interface"),
              std::vector<std::string>{"{00000000-0000-0000-0000-0000000000AA}"});
    EXPECT_EQ(RegQueryValue(kVersionKey + "\\0\\win32", ""), "/elsewhere/counter.dll");
    EXPECT_FALSE(RegKeyExists(kVersionKey + "\\0\\linux64"));
}

TEST_F(ComTypeLibRegistrationTest, LoadsTheRegisteredLibrary) {
    ComPtr<ITypeLib> library;
    // The library is registered under locale 0, so asking for 0x409 (US English) also checks the
    // fallback to the neutral entry.
    ASSERT_EQ(LoadRegTypeLib(test::LIBID_CounterLib, 1, 0, 0x409, library.put()), S_OK);
    Bstr name;
    Bstr help;
    // Member -1 asks for the documentation of the library itself, not of one of its types.
    EXPECT_EQ(library->GetDocumentation(-1, name.put(), help.put()), S_OK);
    EXPECT_EQ(name.toUtf8(), "CounterLib");
    EXPECT_EQ(help.toUtf8(), "Counters for the tests");
    EXPECT_EQ(library->GetTypeInfoCount(), 1u);

    ComPtr<ITypeInfo> info;
    ASSERT_EQ(library->GetTypeInfoOfGuid(test::IID_ICounter, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, test::IID_ICounter);
    EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FDUAL, 0);
    // A get and a put for Value, Name and Enabled make six; Add, Reset, Scale and the get of Limit
    // make ten. Those inherited from IDispatch are not counted.
    EXPECT_EQ(attr->cFuncs, 10);
    info->ReleaseTypeAttr(attr);
    ComPtr<ITypeInfo> missing;
    EXPECT_EQ(library->GetTypeInfoOfGuid(IID_IDispatch, missing.put()), TYPE_E_ELEMENTNOTFOUND);

    // The type information keeps the server loaded after everything else let it go.
    library = nullptr;
    EXPECT_EQ(server_->call("DllUnregisterServer"), S_OK);
    // Gives up the test's own handle, leaving info as the holder under test.
    server_.reset();
    // RTLD_NOLOAD returns a handle only when the module is already loaded. It also adds a
    // reference, which the dlclose below gives back.
    void* stillLoaded = dlopen(NOTAR2_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillLoaded, nullptr);
    if (stillLoaded != nullptr) {
        dlclose(stillLoaded);
    }
    Bstr member;
    EXPECT_EQ(info->GetDocumentation(test::dispid::kAdd, member.put(), nullptr), S_OK);
    EXPECT_EQ(member.toUtf8(), "Add");
}

TEST_F(ComTypeLibRegistrationTest, RefusesVersionsAndEntriesThatDoNotFit) {
    const std::string textFile = (scratch_.path() / "not-a-library.so").string();
    std::ofstream(textFile) << "text";
    // Setting this key's value overwrites the path that DllRegisterServer has just written.
    const std::string module = kVersionKey + "\\0\\linux64";
    struct Case {
        const char* label;
        std::string key;  // a value to set first, when not empty
        std::string value;
        WORD major;
        WORD minor;
        HRESULT expected;
    };
    // In the minor version "x" is no hexadecimal digit, so "1.x" is skipped and 1.0 still loads.
    // "1.a" is minor 10, which beats 0; the module found there describes version 1.0, so the load
    // is refused. The last case files the server under a foreign library id, and the module's own
    // id does not match it.
    const std::vector<Case> cases = {
        {"other major", "", "", 2, 0, TYPE_E_LIBNOTREGISTERED},
        {"newer minor wanted", "", "", 1, 1, TYPE_E_LIBNOTREGISTERED},
        {"a malformed version key is ignored", "TypeLib\\" + kLibId + "\\1.x\\0\\linux64",
         NOTAR2_TEST_SERVER, 1, 0, S_OK},
        {"the highest minor is chosen, and must match the module",
         "TypeLib\\" + kLibId + "\\1.a\\0\\linux64", NOTAR2_TEST_SERVER, 1, 0,
         TYPE_E_LIBNOTREGISTERED},
        {"relative path", module, "libcounter.so", 1, 0, TYPE_E_CANTLOADLIBRARY},
        {"missing file", module, (scratch_.path() / "gone.so").string(), 1, 0,
         TYPE_E_CANTLOADLIBRARY},
        {"not a library", module, textFile, 1, 0, TYPE_E_CANTLOADLIBRARY},
        {"another library's module",
         "TypeLib\\{00000000-0000-0000-0000-0000000000CC}\\1.0\\0\\linux64", NOTAR2_TEST_SERVER, 1,
         0, TYPE_E_LIBNOTREGISTERED},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(server_->call("DllRegisterServer"), S_OK);
        GUID libid = test::LIBID_CounterLib;
        if (!c.key.empty()) {
            ASSERT_EQ(RegSetValue(c.key, "", c.value), S_OK) << c.label;
            // This case must ask for the foreign id it registered; the others ask for the real
            // one.
            if (c.key.find("-0000000000CC}") != std::string::npos) {
                ASSERT_TRUE(parseGuid("{00000000-0000-0000-0000-0000000000CC}", libid));
            }
        }
        ComPtr<ITypeLib> library;
        EXPECT_EQ(LoadRegTypeLib(libid, c.major, c.minor, 0, library.put()), c.expected) << c.label;
        EXPECT_EQ(static_cast<bool>(library), SUCCEEDED(c.expected)) << c.label;
        // Clears the extra keys too, so that "1.a" cannot win the lookup in a later case. The next
        // round registers the library again.
        ASSERT_EQ(RegDeleteTree("TypeLib"), S_OK);
    }
    ComPtr<ITypeLib> library;
    EXPECT_EQ(LoadTypeLib(nullptr, library.put()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(LoadRegTypeLib(test::LIBID_CounterLib, 1, 0, 0, nullptr), E_POINTER);
    EXPECT_EQ(RegisterTypeLib(nullptr, NOTAR2_TEST_SERVER, nullptr), E_INVALIDARG);
}

TEST_F(ComTypeLibRegistrationTest, ServerObjectsDispatchThroughTheRegisteredLibrary) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        CLSID clsid{};
        // This ProgID has no CLSID key, so the lookup must go through CurVer to
        // Notar2Test.Object.1.
        ASSERT_EQ(CLSIDFromProgID(u"Notar2Test.Object", &clsid), S_OK);
        ComPtr<IDispatch> counter;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                   reinterpret_cast<void**>(counter.put())),
                  S_OK);
        // Names are matched without regard to case, so the three spellings give one DISPID.
        for (const OLECHAR* spelling : {u"Add", u"add", u"ADD"}) {
            OLECHAR* names[] = {const_cast<OLECHAR*>(spelling)};
            DISPID id = 0;
            EXPECT_EQ(counter->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
            EXPECT_EQ(id, test::dispid::kAdd);
        }
        Variant amount(int32_t{41});
        // Borrows the VARIANT inside amount, which must outlive the call. The counter starts at 1,
        // so adding 41 gives 42.
        DISPPARAMS params{amount.get(), nullptr, 1, 0};
        Variant total;
        ASSERT_EQ(counter->Invoke(test::dispid::kAdd, GUID_NULL, 0, DISPATCH_METHOD, &params,
                                  total.put(), nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(total.type(), VT_I4);
        EXPECT_EQ(total->lVal, 42);
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(counter->GetTypeInfo(0, 0, info.put()), S_OK);
    }
    // Must follow the scope above: a live object would make the server's DllCanUnloadNow answer
    // S_FALSE and keep its type information.
    CoFreeUnusedLibraries();
    CoUninitialize();
    // The server let its type information go when it agreed to be unloaded.
    EXPECT_EQ(server_->call("DllCanUnloadNow"), S_OK);
}

TEST_F(ComTypeLibRegistrationTest, LateBoundCallsNeedTheLibraryRegistered) {
    // Removes the type library alone. The class keys written by the script stay, so the object can
    // still be created and the failure appears at the first call that needs type information.
    ASSERT_EQ(UnRegisterTypeLib(test::LIBID_CounterLib, 1, 0, 0, SYS_LINUX64), S_OK);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        ComPtr<IDispatch> counter;
        ASSERT_EQ(CoCreateInstance(test::kTestObjectClsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                   reinterpret_cast<void**>(counter.put())),
                  S_OK);
        OLECHAR* names[] = {const_cast<OLECHAR*>(u"Add")};
        DISPID id = 0;
        EXPECT_EQ(counter->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), TYPE_E_LIBNOTREGISTERED);
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(counter->GetTypeInfo(0, 0, info.put()), TYPE_E_LIBNOTREGISTERED);
    }
    CoUninitialize();
}

TEST(ComResourcesTest, FindsResourcesByTypeAndId) {
    static constexpr char kScript[] = "HKCR { }";
    static constexpr Resource kTable[] = {
        {RT_REGISTRY, 102, kScript, sizeof kScript - 1},
        {RT_STRING, 100, "Hello", 5},
        {RT_STRING, 101, nullptr, 0},
    };
    EXPECT_EQ(findResource(kTable, RT_REGISTRY, 102), &kTable[0]);
    // Type and id must both match: 102 exists as a registry script but not as a string, and 100
    // the other way round.
    EXPECT_EQ(findResource(kTable, RT_STRING, 102), nullptr);
    EXPECT_EQ(findResource(kTable, RT_REGISTRY, 100), nullptr);
    EXPECT_EQ(findResource(kTable, nullptr, 100), nullptr);
    EXPECT_EQ(loadString(kTable, 100), "Hello");
    // An entry with null data and size 0 reads as an empty string.
    EXPECT_EQ(loadString(kTable, 101), "");

    Server server;
    const Resource* name = findModuleResource(server.handle(), RT_STRING, 100);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(name->data), name->size), "Notar2 Test Server");
    EXPECT_EQ(findModuleResource(server.handle(), RT_TYPELIB, 2), nullptr);
    // dlopen with null gives the handle of the test program itself, where the lookup must find no
    // such resource and not fall through to the loaded server.
    EXPECT_EQ(findModuleResource(dlopen(nullptr, RTLD_NOW), RT_STRING, 100), nullptr);
}

}  // namespace
}  // namespace notar2::com
