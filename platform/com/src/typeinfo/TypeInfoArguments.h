// The in-arguments of one late-bound call, put in declaration order and converted to the
// kinds the member declares.  Owns the converted values and clears them when it goes.
#pragma once

#include <memory>

#include "notar2/com/TypeLib.h"
#include "notar2/com/Unknown.h"
#include "notar2/com/Variant.h"

namespace notar2::com::typeinfo {

class TypeInfoArguments {
  public:
    TypeInfoArguments() noexcept = default;
    ~TypeInfoArguments() { clear(); }
    TypeInfoArguments(const TypeInfoArguments&) = delete;
    TypeInfoArguments& operator=(const TypeInfoArguments&) = delete;

    // Takes the positional arguments of `params` first, then the named ones at the indexes
    // they name.  DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTFOUND or the conversion's error, with
    // the rgvarg index of the argument at fault in *argErr where there is one.
    HRESULT collect(const MemberDescription& member, const DISPPARAMS& params,
                    unsigned int* argErr) noexcept;

    VARIANT* data() noexcept { return values_.get(); }
    unsigned int count() const noexcept { return count_; }

  private:
    void clear() noexcept;

    std::unique_ptr<VARIANT[]> values_;
    unsigned int count_ = 0;
};

}  // namespace notar2::com::typeinfo
