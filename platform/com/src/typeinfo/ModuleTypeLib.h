// The type library a loaded module carries: an ITypeLib over its description that holds the
// module open, so the description and the member invokers stay mapped while anyone uses it.
#pragma once

#include <atomic>

#include "notar2/DynamicLibrary.h"
#include "notar2/com/TypeLib.h"
#include "notar2/com/Unknown.h"

namespace notar2::com::typeinfo {

class ModuleTypeLib final : public ITypeLib {
  public:
    static HRESULT load(const char* path, ITypeLib** out) noexcept;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    unsigned int GetTypeInfoCount() override;
    HRESULT GetTypeInfo(unsigned int index, ITypeInfo** typeInfo) override;
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** typeInfo) override;
    HRESULT GetLibAttr(TLIBATTR** attr) override;
    HRESULT GetDocumentation(int index, BSTR* name, BSTR* help) override;
    void ReleaseTLibAttr(TLIBATTR* attr) override;

  private:
    ModuleTypeLib(DynamicLibrary module, const TypeLibDescription& library) noexcept
        : module_(std::move(module)), library_(library) {}
    ~ModuleTypeLib() = default;

    HRESULT typeInfoOf(const InterfaceDescription& iface, ITypeInfo** out);

    DynamicLibrary module_;
    const TypeLibDescription& library_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace notar2::com::typeinfo
