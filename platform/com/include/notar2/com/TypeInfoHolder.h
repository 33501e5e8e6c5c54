// The type information of one interface of a registered type library, loaded from the
// registry on first use and shared by every object of a server that implements it.  Exact
// spellings of member names are answered from a table built at loading; any other spelling
// goes to the type information, which ignores case.
//
// The type information keeps the server's own module loaded, so a server calls release()
// before it says it can be unloaded.  Information still held when the server's statics are
// destroyed is left to the end of the process rather than closing the module from inside
// its own destructors.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "notar2/com/ComPtr.h"
#include "notar2/com/Guid.h"
#include "notar2/com/Unknown.h"

namespace notar2::com {

class TypeInfoHolder {
  public:
    TypeInfoHolder(const GUID& libid, WORD major, WORD minor, const IID& iid) noexcept
        : libid_(libid), iid_(iid), major_(major), minor_(minor) {}
    ~TypeInfoHolder();

    TypeInfoHolder(const TypeInfoHolder&) = delete;
    TypeInfoHolder& operator=(const TypeInfoHolder&) = delete;

    const IID& iid() const noexcept { return iid_; }

    // A new reference to the type information, loading it first if need be.
    HRESULT get(ITypeInfo** out) noexcept;

    HRESULT getIDsOfNames(OLECHAR** names, unsigned int count, DISPID* ids) noexcept;
    HRESULT invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, unsigned int* argErr) noexcept;

    // Drops the type information; the next use loads it again.
    void release() noexcept;

  private:
    HRESULT load(ComPtr<ITypeInfo>& out) noexcept;

    const GUID libid_;
    const IID iid_;
    const WORD major_;
    const WORD minor_;
    std::mutex mutex_;
    ComPtr<ITypeInfo> typeInfo_;
    std::vector<std::pair<std::u16string, DISPID>> exactNames_;
};

}  // namespace notar2::com
