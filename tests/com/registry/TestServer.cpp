// An in-process server with one class, loaded by the tests as a host would load a real one.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "TestServer.h"
#include "notar2/com/Registrar.h"
#include "notar2/com/Unknown.h"

#define TEST_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Objects and class factories alive, and LockServer calls: the server may go when all are 0.
std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};

class TestObject final : public IDispatch {
  public:
    TestObject() { ++liveObjects; }
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return InterlockedIncrement(references_); }
    ULONG Release() override {
        const ULONG left = InterlockedDecrement(references_);
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, unsigned int, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

  private:
    ~TestObject() { --liveObjects; }

    std::atomic<ULONG> references_{1};
};

class Factory final : public IClassFactory {
  public:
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
        created->Release();
        return hr;
    }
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
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    char resolved[PATH_MAX];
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

TEST_SERVER_EXPORT HRESULT DllCanUnloadNow() {
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

TEST_SERVER_EXPORT long TestServerLiveObjects() { return liveObjects; }

TEST_SERVER_EXPORT HRESULT DllRegisterServer() {
    std::string path;
    if (!modulePath(path)) {
        return E_FAIL;
    }
    return notar2::com::RegistrarRegister(notar2::com::test::kTestServerScript, {{"MODULE", path}});
}

TEST_SERVER_EXPORT HRESULT DllUnregisterServer() {
    std::string path;
    if (!modulePath(path)) {
        return E_FAIL;
    }
    return notar2::com::RegistrarUnregister(notar2::com::test::kTestServerScript,
                                            {{"MODULE", path}});
}
