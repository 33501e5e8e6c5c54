/*
 * Implements ITypeLib over a description stored as a resource inside a loadable module. load()
 * opens the module, finds and checks the description, and moves the open module into the new
 * object, because the description is used in place and not copied. Type information is created
 * anew for each request and is given this library as its owner.
 */
#include "ModuleTypeLib.h"

#include <new>
#include <utility>

#include "TypeLibNames.h"
#include "notar2/com/Resources.h"
#include "notar2/com/TypeInfo.h"

namespace notar2::com::typeinfo {

HRESULT ModuleTypeLib::load(const char* path, ITypeLib** out) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // A bare name would be searched on the library path, so the module loaded could be
    // another than the one registered.
    if (path == nullptr || path[0] != '/') {
        return TYPE_E_CANTLOADLIBRARY;
    }
    try {
        DynamicLibrary module(path);
        const Resource* resource = findModuleResource(module.handle(), RT_TYPELIB, 1);
        // The size is compared before the cast below, since the bytes are read directly as a
        // TypeLibDescription.
        if (resource == nullptr || resource->size != sizeof(TypeLibDescription)) {
            return TYPE_E_CANTLOADLIBRARY;
        }
        // This refers to memory of the module, so the module has to move into the new object along
        // with it instead of ending with this block.
        const auto& library = *static_cast<const TypeLibDescription*>(resource->data);
        if (FAILED(validate(library))) {
            return TYPE_E_CANTLOADLIBRARY;
        }
        *out = new ModuleTypeLib(std::move(module), library);
        return S_OK;
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so an exception that got out would end the program.
        return E_OUTOFMEMORY;
    }
}

HRESULT ModuleTypeLib::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_ITypeLib) {
        return E_NOINTERFACE;
    }
    *object = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
}

ULONG ModuleTypeLib::AddRef() { return InterlockedIncrement(refs_); }

ULONG ModuleTypeLib::Release() {
    // The count is copied to a local because refs_ no longer exists after the delete. It starts at
    // 1, which is the reference that load() gives its caller.
    const ULONG left = InterlockedDecrement(refs_);
    if (left == 0) {
        delete this;
    }
    return left;
}

unsigned int ModuleTypeLib::GetTypeInfoCount() {
    return static_cast<unsigned int>(library_.interfaces.size());
}

// Needs a local because create() fills a TypeInfo pointer, not an ITypeInfo one. On failure
// created is null, and so is *out. Two requests for the same interface give two separate objects.
HRESULT ModuleTypeLib::typeInfoOf(const InterfaceDescription& iface, ITypeInfo** out) {
    TypeInfo* created = nullptr;
    const HRESULT hr = TypeInfo::create(iface, &created, this);
    *out = created;
    return hr;
}

HRESULT ModuleTypeLib::GetTypeInfo(unsigned int index, ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) {
        return E_POINTER;
    }
    *typeInfo = nullptr;
    if (index >= library_.interfaces.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    return typeInfoOf(library_.interfaces[index], typeInfo);
}

HRESULT ModuleTypeLib::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) {
        return E_POINTER;
    }
    *typeInfo = nullptr;
    // The search goes by interface id, while GetTypeInfo goes by position in the description.
    const InterfaceDescription* iface = findInterface(library_, guid);
    return iface != nullptr ? typeInfoOf(*iface, typeInfo) : TYPE_E_ELEMENTNOTFOUND;
}

// The structure is allocated here and must come back through ReleaseTLibAttr, which frees it with
// the matching delete.
HRESULT ModuleTypeLib::GetLibAttr(TLIBATTR** attr) {
    if (attr == nullptr) {
        return E_POINTER;
    }
    *attr = new (std::nothrow)
        TLIBATTR{library_.libid, 0, SYS_LINUX64, library_.major, library_.minor, 0};
    return *attr != nullptr ? S_OK : E_OUTOFMEMORY;
}

void ModuleTypeLib::ReleaseTLibAttr(TLIBATTR* attr) { delete attr; }

HRESULT ModuleTypeLib::GetDocumentation(int index, BSTR* name, BSTR* help) {
    // -1 asks for the library itself, so it is handled before other negative numbers are refused.
    // From 0 on, the index means the same interface as in GetTypeInfo.
    if (index == -1) {
        return documentation(library_.name, library_.help, name, help);
    }
    if (index < 0 || static_cast<std::size_t>(index) >= library_.interfaces.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    const InterfaceDescription& iface = library_.interfaces[static_cast<std::size_t>(index)];
    return documentation(iface.name, iface.help, name, help);
}

}  // namespace notar2::com::typeinfo
