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
    // E_INVALIDARG for a description validate() refuses.
    static HRESULT create(const InterfaceDescription& iface, TypeInfo** out) noexcept;
    // The same for the interface `iid` of `library`; TYPE_E_ELEMENTNOTFOUND if it has none.
    static HRESULT create(const TypeLibDescription& library, REFIID iid, TypeInfo** out) noexcept;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    const InterfaceDescription& description() const noexcept { return iface_; }

    // Fills ids[0] with the DISPID of the member names[0] and the rest with the parameter
    // indexes of the named arguments names[1..], ignoring ASCII case.  Unknown names get
    // DISPID_UNKNOWN and make the result DISP_E_UNKNOWNNAME; the other slots are still filled.
    HRESULT GetIDsOfNames(OLECHAR** names, unsigned int count, DISPID* ids) const noexcept;

    // Calls member `id` of `object`, the interface pointer, as IDispatch::Invoke would.
    // `flags` may hold several kinds (DISPATCH_METHOD | DISPATCH_PROPERTYGET, as scripts send).
    // A put takes its value as the named argument DISPID_PROPERTYPUT.  A failed conversion
    // puts the argument's rgvarg index in *argErr.  A member's own failure is returned as is.
    HRESULT Invoke(void* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, unsigned int* argErr) const noexcept;

    // The name and help string of member `id`, or of the interface for DISPID_UNKNOWN.
    // Either out-pointer may be null; the caller frees the strings.
    HRESULT GetDocumentation(DISPID id, BSTR* name, BSTR* help) const noexcept;

  private:
    explicit TypeInfo(const InterfaceDescription& iface) noexcept : iface_(iface) {}
    ~TypeInfo() = default;

    const MemberDescription* findMember(DISPID id, WORD flags) const noexcept;

    const InterfaceDescription& iface_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace notar2::com
