// Drives an object only through IDispatch, by member names, as a scripting host does: names
// are resolved with GetIDsOfNames on every call and arguments travel as VARIANTs.
#pragma once

#include <string>
#include <vector>

#include "notar2/com/ComPtr.h"
#include "notar2/com/Unknown.h"
#include "notar2/com/Variant.h"

namespace notar2::test {

class ScriptDriver {
  public:
    ScriptDriver() = default;
    explicit ScriptDriver(com::ComPtr<IDispatch> object) : object_(std::move(object)) {}
    // The object a VT_DISPATCH value holds.
    explicit ScriptDriver(const com::Variant& value);

    IDispatch* get() const { return object_.get(); }
    explicit operator bool() const { return static_cast<bool>(object_); }

    // obj.name = value
    HRESULT put(const std::u16string& name, const com::Variant& value);
    // value = obj.name
    HRESULT get(const std::u16string& name, com::Variant& value);
    // result = obj.name(arguments...), arguments in their natural order.
    HRESULT call(const std::u16string& name, const std::vector<const com::Variant*>& arguments,
                 com::Variant& result);

  private:
    HRESULT invoke(const std::u16string& name, WORD flags, DISPPARAMS& params,
                   com::Variant* result);

    com::ComPtr<IDispatch> object_;
};

com::Variant text(const std::string& utf8);
com::Variant number(int32_t value);
std::string textOf(const com::Variant& value);

}  // namespace notar2::test
