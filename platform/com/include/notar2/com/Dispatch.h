// IDispatch for dual interfaces, driven by the interface's type information: a server's
// object derives from DispatchImpl<ICounter> and writes only ICounter's own members.
//
//     class Counter final : public DispatchImpl<ICounter> {
//       public:
//         Counter() : DispatchImpl(kCounterInterface) {}
//         HRESULT get_Value(int32_t* value) override;
//         ...
//     };
#pragma once

#include <atomic>
#include <type_traits>
#include <utility>

#include "notar2/com/ComPtr.h"
#include "notar2/com/TypeInfo.h"
#include "notar2/com/TypeInfoHolder.h"
#include "notar2/com/TypeLib.h"
#include "notar2/com/Unknown.h"

namespace notar2::com {

// The part of DispatchImpl that does not depend on the interface's C++ type.
class DispatchHelper {
  public:
    // Builds a TypeInfo of its own over `iface`; if that fails (a description validate()
    // refuses, no memory), every call reports why.
    explicit DispatchHelper(const InterfaceDescription& iface) noexcept;
    // Shares one TypeInfo between many objects.
    explicit DispatchHelper(ComPtr<TypeInfo> typeInfo) noexcept;
    // Uses the registered type information `holder` loads, which must outlive the object.
    explicit DispatchHelper(TypeInfoHolder& holder) noexcept;

    // IUnknown, IDispatch and the described interface, all at the same address.
    bool offers(REFIID iid) const noexcept;

    HRESULT getTypeInfoCount(unsigned int* count) const noexcept;
    HRESULT getTypeInfo(unsigned int index, ITypeInfo** out) const noexcept;
    HRESULT getIDsOfNames(REFIID iid, OLECHAR** names, unsigned int count,
                          DISPID* ids) const noexcept;
    HRESULT invoke(void* object, DISPID id, REFIID iid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, unsigned int* argErr) const noexcept;

  private:
    ComPtr<TypeInfo> typeInfo_;
    TypeInfoHolder* holder_ = nullptr;
    IID iid_ = GUID_NULL;
    HRESULT failure_ = S_OK;  // why neither typeInfo_ nor holder_ is there
};

// Implements IUnknown and IDispatch for `Interface`, a dual interface deriving IDispatch.
// Objects start with one reference, owned by their creator, and delete themselves when the
// last goes.
//
// An interface that extends a published one (IProp2 : IProp) names the IIDs of the interfaces
// it derives from as `BaseIids`: the object answers them too, with the same pointer, so callers
// bound to an older function table keep working.  Its description lists the inherited members
// first, as its function table holds them.
//
// An object can be aggregated: made with aggregate(outer) right after construction, its
// interfaces forward IUnknown to the outer object, and it lives by innerUnknown(), the one
// reference the outer object keeps.
template <typename Interface, const IID&... BaseIids>
class DispatchImpl : public Interface {
    static_assert(std::is_base_of_v<IDispatch, Interface>, "a dual interface derives IDispatch");

  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return outer_ != nullptr ? outer_->QueryInterface(iid, object) : query(iid, object);
    }
    ULONG AddRef() override {
        return outer_ != nullptr ? outer_->AddRef() : InterlockedIncrement(refs_);
    }
    ULONG Release() override { return outer_ != nullptr ? outer_->Release() : release(); }

    // Turns a new object into a part of `outer`; innerUnknown() then holds its reference.
    void aggregate(IUnknown* outer) noexcept { outer_ = outer; }
    IUnknown* innerUnknown() noexcept { return &inner_; }

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        return dispatch_.getTypeInfoCount(count);
    }
    HRESULT GetTypeInfo(unsigned int index, LCID, ITypeInfo** typeInfo) override {
        return dispatch_.getTypeInfo(index, typeInfo);
    }
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, unsigned int count, LCID,
                          DISPID* ids) override {
        return dispatch_.getIDsOfNames(iid, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, unsigned int* argErr) override {
        return dispatch_.invoke(static_cast<Interface*>(this), id, iid, flags, params, result,
                                excepInfo, argErr);
    }

  protected:
    explicit DispatchImpl(const InterfaceDescription& iface) noexcept : dispatch_(iface) {}
    explicit DispatchImpl(ComPtr<TypeInfo> shared) noexcept : dispatch_(std::move(shared)) {}
    explicit DispatchImpl(TypeInfoHolder& holder) noexcept : dispatch_(holder) {}
    virtual ~DispatchImpl() = default;

    DispatchImpl(const DispatchImpl&) = delete;
    DispatchImpl& operator=(const DispatchImpl&) = delete;

  private:
    // The object's own IUnknown: it answers IUnknown with itself, the rest as the object.
    class Inner final : public IUnknown {
      public:
        explicit Inner(DispatchImpl& self) noexcept : self_(self) {}
        HRESULT QueryInterface(REFIID iid, void** object) override {
            return self_.query(iid, object);
        }
        ULONG AddRef() override { return InterlockedIncrement(self_.refs_); }
        ULONG Release() override { return self_.release(); }

      private:
        DispatchImpl& self_;
    };

    HRESULT query(REFIID iid, void** object) {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (!dispatch_.offers(iid) && !((iid == BaseIids) || ...)) {
            return E_NOINTERFACE;
        }
        if (outer_ != nullptr && iid == IID_IUnknown) {
            *object = &inner_;
            inner_.AddRef();
            return S_OK;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG release() {
        const ULONG left = InterlockedDecrement(refs_);
        if (left == 0) {
            delete this;
        }
        return left;
    }

    DispatchHelper dispatch_;
    std::atomic<ULONG> refs_{1};
    IUnknown* outer_ = nullptr;
    Inner inner_{*this};
};

}  // namespace notar2::com
