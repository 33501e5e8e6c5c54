// Notar, the entry object: signs, verifies and validates through the engine, which it loads
// for each call and unloads after it, and makes Prop objects.
#pragma once

#include "Module.h"
#include "Notar2COM.h"
#include "notar2/com/Dispatch.h"

namespace notar2::automation {

class Notar final : public com::DispatchImpl<INotar2, IID_INotar> {
  public:
    // A new Notar with one reference for the caller; E_OUTOFMEMORY when it cannot be made.
    static HRESULT create(Notar** out) noexcept;

    HRESULT Sign(IProp* pProp, IResult** ppNotarResult) override;
    HRESULT CreatePropObject(IProp** ppNotarProp) override;
    HRESULT Verify(IProp* pProp, IResult** ppNotarResult) override;
    HRESULT get_Version(BSTR* pVal) override;
    HRESULT Validate(IProp* pProp, IResult** ppNotarResult) override;

  private:
    Notar() noexcept : DispatchImpl(notarTypeInfo()) {}
    ~Notar() override = default;

    ModuleLock lock_;
};

}  // namespace notar2::automation
