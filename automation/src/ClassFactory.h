// The class objects: one per class, made when the server is loaded and kept for its life.
// The server's own reference does not hold the server; every reference from outside does.
#pragma once

#include <atomic>

#include "notar2/com/Unknown.h"

namespace notar2::automation {

class ClassFactory final : public IClassFactory {
  public:
    // Makes a new object of the class, aggregated into `outer` when that is given, and asks
    // it for `iid`; the caller's reference is the only one.
    using Creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

    explicit constexpr ClassFactory(Creator create) noexcept : create_(create) {}
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(int lock) override;

  private:
    Creator create_;
    std::atomic<ULONG> refs_{1};  // the server's own
};

// The class object of `clsid`, or null for a class the server does not have.
ClassFactory* findClassFactory(REFCLSID clsid) noexcept;

}  // namespace notar2::automation
