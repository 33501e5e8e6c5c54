#include "ClassFactory.h"

#include "Module.h"
#include "Notar2COM.h"
#include "NotarObject.h"
#include "PropObject.h"
#include "ResultObject.h"
#include "notar2/com/ComPtr.h"

namespace notar2::automation {
namespace {

// Makes an object of `Class` and hands out `iid`; an aggregated one hands out its inner
// unknown, the only interface an outer object may ask for.
template <typename Class>
HRESULT createObject(IUnknown* outer, REFIID iid, void** object) {
    com::ComPtr<Class> created;
    const HRESULT hr = Class::create(created.put());
    if (FAILED(hr)) {
        return hr;
    }
    if (outer == nullptr) {
        return created->QueryInterface(iid, object);
    }
    created->aggregate(outer);
    IUnknown* inner = created->innerUnknown();
    created.detach();  // the inner unknown owns the reference the object was made with
    *object = inner;
    return S_OK;
}

// In the order of the class table.
ClassFactory notarFactory(&createObject<Notar>);
ClassFactory propFactory(&createObject<Prop>);
ClassFactory resultFactory(&createObject<Result>);

}  // namespace

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
        return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG ClassFactory::AddRef() {
    const ULONG count = InterlockedIncrement(refs_);
    if (count == 2) {
        lockModule();
    }
    return count;
}

ULONG ClassFactory::Release() {
    const ULONG count = InterlockedDecrement(refs_);
    if (count == 1) {
        unlockModule();
    }
    return count;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (outer != nullptr && iid != IID_IUnknown) {
        return CLASS_E_NOAGGREGATION;
    }
    return create_(outer, iid, object);
}

HRESULT ClassFactory::LockServer(int lock) {
    if (lock != 0) {
        lockModule();
    } else {
        unlockModule();
    }
    return S_OK;
}

ClassFactory* findClassFactory(REFCLSID clsid) noexcept {
    if (clsid == CLSID_Notar) {
        return &notarFactory;
    }
    if (clsid == CLSID_Prop) {
        return &propFactory;
    }
    if (clsid == CLSID_Result) {
        return &resultFactory;
    }
    return nullptr;
}

}  // namespace notar2::automation
