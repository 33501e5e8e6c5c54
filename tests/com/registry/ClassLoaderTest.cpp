/*
 * Follows COM activation from a ProgID to a live object and on to the unloading of its library.
 * The fixture registers the test server in a scratch registry before each test and asks for idle
 * libraries to be freed afterwards, because loaded libraries are state shared by the whole
 * process. The tests cover name lookup, creation, the code returned for each kind of failure, and
 * the rule that a server stays loaded while one of its objects lives.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ScratchDir.h"
#include "TestServer.h"
#include "notar2/com/ClassLoader.h"
#include "notar2/com/Registrar.h"
#include "notar2/com/Registry.h"

namespace notar2::com {
namespace {

// Initializes the runtime for the current thread for as long as it lives.
class Initialized {
  public:
    // Accepts S_FALSE as well as S_OK, since a nested call on an initialized thread also succeeds
    // and also needs its own CoUninitialize().
    Initialized() { EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    ~Initialized() { CoUninitialize(); }
    // A copy would call CoUninitialize() a second time for a single CoInitialize().
    Initialized(const Initialized&) = delete;
    Initialized& operator=(const Initialized&) = delete;
};

// Asks the dynamic loader whether the server is mapped, without loading it: RTLD_NOLOAD gives null
// for a library that is not there.
bool serverLoaded() {
    void* handle = dlopen(NOTAR2_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    // A successful dlopen() adds a reference even with RTLD_NOLOAD. Kept open, it would itself
    // hold the library in memory.
    dlclose(handle);
    return true;
}

class ComClassLoaderTest : public ::testing::Test {
  protected:
    // Members are built before SetUp() runs, so scratch_ is in place when the script writes its
    // keys.
    void SetUp() override {
        ASSERT_EQ(RegistrarRegister(test::kTestServerScript, {{"MODULE", NOTAR2_TEST_SERVER}}),
                  S_OK);
    }
    // Leaves the server unloaded for the next test in this process.
    void TearDown() override { CoFreeUnusedLibraries(); }

    notar2::test::ScratchDir scratch_;
};

TEST_F(ComClassLoaderTest, FindsClassesByProgId) {
    // The name with a version, the one without and other spellings of both have to lead to the
    // same class.
    for (const auto* progId : {u"Notar2Test.Object.1", u"Notar2Test.Object", u"notar2test.object",
                               u"NOTAR2TEST.OBJECT.1"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, test::kTestObjectClsid);
    }
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Notar2Test.Missing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    // The key names itself as its current version. Following CurVer has to end with an error here,
    // not go round for ever.
    ASSERT_EQ(RegSetValue("Loop\\CurVer", "", "Loop"), S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"Loop", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ComClassLoaderTest, CreatesObjectsAfterInitialize) {
    const Initialized initialized;
    // The thread is initialized already, so this gives S_FALSE. The call still counts and is
    // balanced on the next line, which leaves the first one in force.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    ComPtr<IUnknown> object;
    ASSERT_EQ(CoCreateInstance(test::kTestObjectClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(object.put())),
              S_OK);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(object.queryInterface(IID_IDispatch, dispatch), S_OK);
    ComPtr<IClassFactory> notOffered;
    EXPECT_EQ(object.queryInterface(IID_IClassFactory, notOffered), E_NOINTERFACE);
}

TEST_F(ComClassLoaderTest, ReportsWhyAClassCannotBeCreated) {
    const CLSID unregistered = {
        0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    // The rows that name a library put its path in the default value of this key.
    const std::string classKey = "CLSID\\" + formatGuid(unregistered) + "\\InprocServer32";
    struct Case {
        const char* name;
        const char* library;  // registered for `unregistered`; null registers nothing
        bool initialize;
        CLSID clsid;
        DWORD context;
        HRESULT expected;
    };
    const Case cases[] = {
        {"not initialized", nullptr, false, test::kTestObjectClsid, CLSCTX_INPROC_SERVER,
         CO_E_NOTINITIALIZED},
        {"not registered", nullptr, true, unregistered, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"no in-process context", nullptr, true, test::kTestObjectClsid, CLSCTX_LOCAL_SERVER,
         REGDB_E_CLASSNOTREG},
        {"missing library", "/nonexistent/libmissing.so", true, unregistered, CLSCTX_INPROC_SERVER,
         CLASS_E_CLASSNOTAVAILABLE},
        {"library without the export", "libm.so.6", true, unregistered, CLSCTX_ALL,
         CLASS_E_CLASSNOTAVAILABLE},
        {"class the server lacks", NOTAR2_TEST_SERVER, true, unregistered, CLSCTX_ALL,
         CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous row registered, so the rows do not depend on each other.
        // Deleting a key that is absent also gives S_OK.
        ASSERT_EQ(RegDeleteTree("CLSID\\" + formatGuid(unregistered)), S_OK);
        if (c.library != nullptr) {
            ASSERT_EQ(RegSetValue(classKey, "", c.library), S_OK);
        }
        if (c.initialize) {
            // S_OK and not S_FALSE: the thread must not be initialized from an earlier row, or the
            // row without initialization would prove nothing.
            ASSERT_EQ(CoInitialize(nullptr), S_OK);
        }
        // Any non-null start value will do, and its own address is at hand. The null check below
        // then shows that a failed call clears the output.
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected);
        EXPECT_EQ(object, nullptr);
        if (c.initialize) {
            CoUninitialize();
        }
    }
}

TEST_F(ComClassLoaderTest, UnloadsServersOnlyOnceTheirObjectsAreGone) {
    const Initialized initialized;
    ASSERT_FALSE(serverLoaded());
    ComPtr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(test::kTestObjectClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(object.put())),
              S_OK);
    ASSERT_TRUE(serverLoaded());
    // Borrows the loaded library to look up its object counter. The handle is closed before the
    // unload checks, as it would keep the library mapped; liveObjects must not be called after the
    // unload.
    void* handle = dlopen(NOTAR2_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const auto liveObjects = reinterpret_cast<long (*)()>(dlsym(handle, "TestServerLiveObjects"));
    ASSERT_NE(liveObjects, nullptr);
    EXPECT_EQ(liveObjects(), 1);
    dlclose(handle);

    // One object is alive, so this call has to leave the server in place. Unloading it would pull
    // the code from under the object's methods.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(serverLoaded());
    // Releases the last reference, which makes the server idle; it is unloaded by the next call,
    // not by the release itself.
    object = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_FALSE(serverLoaded());
}

}  // namespace
}  // namespace notar2::com
