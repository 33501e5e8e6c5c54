// The type information of one interface, built over its TypeLib description: resolves names
// to DISPIDs and carries late-bound calls to the members, converting the arguments.  This is
// what drives the IDispatch of dual interfaces (see Dispatch.h).
#pragma once

#include <atomic>

#include "notar2/com/TypeLib.h"
#include "notar2/com/Unknown.h"
#include "notar2/com/Variant.h"

namespace notar2::com {

class TypeInfo final : public ITypeInfo {
  public:
    // A new TypeInfo, with one reference for the caller, over `iface`, which must outlive it.
    // `owner`, when given, is held for as long as the TypeInfo lives: the type library whose
    // module holds `iface`.  E_INVALIDARG for a description validate() refuses.
    static HRESULT create(const InterfaceDescription& iface, TypeInfo** out,
                          IUnknown* owner = nullptr) noexcept;
    // The same for the interface `iid` of `library`; TYPE_E_ELEMENTNOTFOUND if it has none.
    static HRESULT create(const TypeLibDescription& library, REFIID iid, TypeInfo** out) noexcept;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    const InterfaceDescription& description() const noexcept { return iface_; }

    // A dual interface: TKIND_DISPATCH with TYPEFLAG_FDUAL and the member count.
    HRESULT GetTypeAttr(TYPEATTR** attr) override;
    void ReleaseTypeAttr(TYPEATTR* attr) override;
    HRESULT GetFuncDesc(unsigned int index, FUNCDESC** desc) override;
    void ReleaseFuncDesc(FUNCDESC* desc) override;

    // Names are compared ignoring ASCII case.  Unknown names get DISPID_UNKNOWN and make the
    // result DISP_E_UNKNOWNNAME; the other slots are still filled.
    HRESULT GetIDsOfNames(OLECHAR** names, unsigned int count, DISPID* ids) override;

    // `flags` may hold several kinds (DISPATCH_METHOD | DISPATCH_PROPERTYGET, as scripts send).
    // A put takes its value as the named argument DISPID_PROPERTYPUT.  A failed conversion
    // puts the argument's rgvarg index in *argErr.  A member's own failure is returned as is.
    HRESULT Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, unsigned int* argErr) override;

    HRESULT GetDocumentation(DISPID id, BSTR* name, BSTR* help) override;

  private:
    TypeInfo(const InterfaceDescription& iface, IUnknown* owner) noexcept
        : iface_(iface), owner_(owner) {}
    ~TypeInfo() = default;

    const MemberDescription* findMember(DISPID id, WORD flags) const noexcept;

    const InterfaceDescription& iface_;
    ComPtr<IUnknown> owner_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace notar2::com
