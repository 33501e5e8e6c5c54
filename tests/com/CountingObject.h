// A small object for the tests: counts its references and reports when it is destroyed.
// It offers IDispatch only when asked to, so tests can see a refused QueryInterface.
#pragma once

#include <atomic>

#include "notar2/com/Unknown.h"

namespace notar2::com::test {

class CountingObject final : public IDispatch {
  public:
    // Starts with one reference, owned by the caller.
    explicit CountingObject(bool* destroyed = nullptr, bool offersDispatch = true)
        : destroyed_(destroyed), offersDispatch_(offersDispatch) {}

    ULONG references() const { return refs_.load(); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (iid == IID_IUnknown || (offersDispatch_ && iid == IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return InterlockedIncrement(refs_); }
    ULONG Release() override {
        const ULONG left = InterlockedDecrement(refs_);
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, unsigned int, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        return E_NOTIMPL;
    }

  private:
    ~CountingObject() {
        if (destroyed_ != nullptr) {
            *destroyed_ = true;
        }
    }

    std::atomic<ULONG> refs_{1};
    bool* destroyed_;
    bool offersDispatch_;
};

}  // namespace notar2::com::test
