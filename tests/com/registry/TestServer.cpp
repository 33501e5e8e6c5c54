// An in-process server with one class, a dual counter, and the type library describing it;
// loaded by the tests as a host would load a real one.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "DispatchTestCounter.h"
#include "TestServer.h"
#include "notar2/com/Registrar.h"
#include "notar2/com/Resources.h"
#include "notar2/com/TypeInfoHolder.h"
#include "notar2/com/TypeLibRegistration.h"
#include "notar2/com/Unknown.h"

// Registers, creates and counts the objects of a COM server through its exported functions.
// DllRegisterServer runs the registrar script and then registers the type library held in the
// module's own file. DllGetClassObject hands out a Factory, whose CreateInstance makes a
// TestObject. Factories and objects share the liveObjects count, LockServer changes serverLocks,
// and DllCanUnloadNow answers from both. Late-bound calls need the registration to have run first,
// since counterTypeInfo finds the library through it.
#define TEST_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Objects and class factories alive, and LockServer calls: the server may go when all are 0.
std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};

// Late-bound calls go through the type library the server registers, as a real server's do.
notar2::com::TypeInfoHolder counterTypeInfo(notar2::com::test::LIBID_CounterLib, 1, 0,
                                            notar2::com::test::IID_ICounter);

class TestObject final : public notar2::com::test::Counter {
  public:
    TestObject() : Counter(counterTypeInfo) { ++liveObjects; }

  private:
    ~TestObject() override { --liveObjects; }
};

// The size of string 100 leaves out its terminator: sizeof gives 19, so 18 bytes are recorded.
constexpr notar2::com::Resource kResources[] = {
    {notar2::com::RT_TYPELIB, 1, &notar2::com::test::kCounterLibrary,
     sizeof notar2::com::test::kCounterLibrary},
    {notar2::com::RT_STRING, 100, "Notar2 Test Server", sizeof "Notar2 Test Server" - 1},
};

class Factory final : public IClassFactory {
  public:
    // A held factory counts as a live object, so DllCanUnloadNow answers S_FALSE until it is
    // released.
    Factory() { ++liveObjects; }
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return InterlockedIncrement(references_); }
    ULONG Release() override {
        // The count is kept in a local because references_ is gone once the object has deleted
        // itself.
        const ULONG left = InterlockedDecrement(references_);
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* created = new TestObject;
        const HRESULT hr = created->QueryInterface(iid, object);
        // Drops the reference the object was created with. After a successful query the caller's
        // reference keeps it alive; after a failed one this destroys it.
        created->Release();
        return hr;
    }
    // Locks are counted for the whole server, so one taken through one factory can be dropped
    // through another.
    HRESULT LockServer(int lock) override {
        if (lock != 0) {
            ++serverLocks;
        } else {
            --serverLocks;
        }
        return S_OK;
    }

  private:
    ~Factory() { --liveObjects; }

    std::atomic<ULONG> references_{1};
};

// The server's own file, for the registry to load it from.
bool modulePath(std::string& path) {
    Dl_info info{};
    // The address of a function in this module makes dladdr report this module's file, not the
    // host's.
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    char resolved[PATH_MAX];
    // The loader may know the file by a relative path, which depends on the current directory; the
    // registry needs an absolute one.
    if (realpath(info.dli_fname, resolved) == nullptr) {
        return false;
    }
    path = resolved;
    return true;
}

}  // namespace

TEST_SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (clsid != notar2::com::test::kTestObjectClsid) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = new Factory;
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

NOTAR2_RESOURCE_TABLE(kResources)

TEST_SERVER_EXPORT HRESULT DllCanUnloadNow() {
    if (liveObjects != 0 || serverLocks != 0) {
        return S_FALSE;
    }
    // The type information holds this module open; it is loaded again on the next use.
    counterTypeInfo.release();
    return S_OK;
}

TEST_SERVER_EXPORT long TestServerLiveObjects() { return liveObjects; }

TEST_SERVER_EXPORT HRESULT DllRegisterServer() {
    std::string path;
    if (!modulePath(path)) {
        return E_FAIL;
    }
    HRESULT hr =
        notar2::com::RegistrarRegister(notar2::com::test::kTestServerScript, {{"MODULE", path}});
    if (FAILED(hr)) {
        return hr;
    }
    notar2::com::ComPtr<ITypeLib> library;
    // Reads the library back from this same file, so what gets registered is the RT_TYPELIB entry
    // in kResources.
    hr = LoadTypeLib(path.c_str(), library.put());
    return SUCCEEDED(hr) ? RegisterTypeLib(library.get(), path.c_str(), nullptr) : hr;
}

TEST_SERVER_EXPORT HRESULT DllUnregisterServer() {
    std::string path;
    if (!modulePath(path)) {
        return E_FAIL;
    }
    const HRESULT hr =
        notar2::com::RegistrarUnregister(notar2::com::test::kTestServerScript, {{"MODULE", path}});
    if (FAILED(hr)) {
        return hr;
    }
    // Version 1.0, locale 0 and linux64 name the entry that DllRegisterServer wrote.
    return UnRegisterTypeLib(notar2::com::test::LIBID_CounterLib, 1, 0, 0, SYS_LINUX64);
}
