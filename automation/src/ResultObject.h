// Result, the answer: the three values of NOTAR_RESULT as properties.
#pragma once

#include "Module.h"
#include "Notar2COM.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/Dispatch.h"

namespace notar2::automation {

class Result final : public com::DispatchImpl<IResult> {
  public:
    // A new Result with one reference for the caller; E_OUTOFMEMORY when it cannot be made.
    static HRESULT create(Result** out) noexcept;

    HRESULT get_xml(BSTR* pVal) override;
    HRESULT put_xml(BSTR newVal) override;
    HRESULT get_status(BSTR* pVal) override;
    HRESULT put_status(BSTR newVal) override;
    HRESULT get_error(int16_t* pVal) override;
    HRESULT put_error(int16_t newVal) override;

  private:
    Result() noexcept : DispatchImpl(resultTypeInfo()) {}
    ~Result() override = default;

    ModuleLock lock_;
    com::Bstr xml_;
    com::Bstr status_;
    int16_t error_ = 0;
};

}  // namespace notar2::automation
