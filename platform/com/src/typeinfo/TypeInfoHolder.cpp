/*
 * Loads the type information of one interface from its registered type library on first use and
 * answers name lookups and calls from it. The other methods go through load, which fills the
 * cached pointer and the name list under the mutex and hands the caller a pointer of its own.
 * Lookups and calls on the type information itself then run without the lock. After release, the
 * next call loads again.
 */
#include "notar2/com/TypeInfoHolder.h"

#include <new>

#include "notar2/com/Bstr.h"
#include "notar2/com/TypeLibRegistration.h"

namespace notar2::com {
namespace {

// Type information still held when the holders are destroyed.  Releasing it then could close
// the module these statics live in from inside its own destructors, so it stays here,
// reachable, until the process ends.
void abandon(ITypeInfo* info) {
    static auto* const abandoned = new std::vector<ITypeInfo*>;
    try {
        abandoned->push_back(info);
    } catch (const std::bad_alloc&) {
        // Nothing to do: the reference is simply never released.
    }
}

}  // namespace

// Detaching keeps the smart pointer's own destructor from releasing the reference, which abandon
// takes over.
TypeInfoHolder::~TypeInfoHolder() {
    if (typeInfo_) {
        abandon(typeInfo_.detach());
    }
}

// The mutex is held for the whole load, so threads arriving together wait for one load instead of
// each doing their own. A failure caches nothing, and the next call tries again.
HRESULT TypeInfoHolder::load(ComPtr<ITypeInfo>& out) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!typeInfo_) {
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadRegTypeLib(libid_, major_, minor_, 0, library.put());
        ComPtr<ITypeInfo> loaded;
        if (SUCCEEDED(hr)) {
            hr = library->GetTypeInfoOfGuid(iid_, loaded.put());
        }
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(hr)) {
            hr = loaded->GetTypeAttr(&attr);
        }
        if (FAILED(hr)) {
            return hr;
        }
        // The count is copied out because attr may not be read after ReleaseTypeAttr.
        const unsigned int count = attr->cFuncs;
        loaded->ReleaseTypeAttr(attr);
        try {
            std::vector<std::pair<std::u16string, DISPID>> names;
            for (unsigned int i = 0; i < count; ++i) {
                FUNCDESC* desc = nullptr;
                if (FAILED(loaded->GetFuncDesc(i, &desc))) {
                    // A function that can't be read is only left out of the list; its name can
                    // still be resolved by the type information in getIDsOfNames.
                    continue;
                }
                const DISPID id = desc->memid;
                loaded->ReleaseFuncDesc(desc);
                Bstr name;
                if (SUCCEEDED(loaded->GetDocumentation(id, name.put(), nullptr))) {
                    names.emplace_back(std::u16string(name.get(), name.length()), id);
                }
            }
            // The list goes in before typeInfo_, whose being set means loaded. If memory runs out
            // while the list is built, the holder stays unloaded.
            exactNames_ = std::move(names);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        typeInfo_ = std::move(loaded);
    }
    out = typeInfo_;
    return S_OK;
}

HRESULT TypeInfoHolder::get(ITypeInfo** out) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    ComPtr<ITypeInfo> info;
    const HRESULT hr = load(info);
    *out = info.detach();
    return hr;
}

HRESULT TypeInfoHolder::getIDsOfNames(OLECHAR** names, unsigned int count, DISPID* ids) noexcept {
    ComPtr<ITypeInfo> info;
    const HRESULT hr = load(info);
    if (FAILED(hr)) {
        return hr;
    }
    // A single name is first compared exactly, case included. Other spellings, and calls that also
    // name parameters, go to the type information. If release empties the list between load and
    // this lock, the lookup still works through info.
    if (count == 1 && names != nullptr && names[0] != nullptr && ids != nullptr) {
        const std::u16string_view wanted(names[0]);
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [name, id] : exactNames_) {
            if (name == wanted) {
                ids[0] = id;
                return S_OK;
            }
        }
    }
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT TypeInfoHolder::invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepInfo,
                               unsigned int* argErr) noexcept {
    ComPtr<ITypeInfo> info;
    const HRESULT hr = load(info);
    return FAILED(hr) ? hr : info->Invoke(instance, id, flags, params, result, excepInfo, argErr);
}

void TypeInfoHolder::release() noexcept {
    // Declared outside the locked block, so the reference is dropped after the mutex is free. The
    // final Release may run foreign code, which must not happen under the lock.
    ComPtr<ITypeInfo> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped = std::move(typeInfo_);
        exactNames_.clear();
    }
}

}  // namespace notar2::com
