// The base interfaces every object and class factory implements, and the late-bound call
// interface scripting hosts use.  Methods are declared in the order of the platform's vtables,
// so the layout matches what callers compiled against it expect.
#pragma once

#include <atomic>

#include "notar2/com/ComPtr.h"
#include "notar2/com/Guid.h"
#include "notar2/com/Types.h"

struct VARIANT;

// Arguments of IDispatch::Invoke.  rgvarg holds them last first; the first cNamedArgs of them
// carry the ids in rgdispidNamedArgs.
struct DISPPARAMS {
    VARIANT* rgvarg;
    DISPID* rgdispidNamedArgs;
    unsigned int cArgs;
    unsigned int cNamedArgs;
};

// Describes an error a member raised (DISP_E_EXCEPTION).  The caller frees the strings.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

// Objects are never deleted through an interface pointer, only by their own Release(), so
// the destructors are protected and stay out of the vtables.
class IUnknown {
  public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;
};

// Filled in with the type-information work; declared now for IDispatch::GetTypeInfo.
class ITypeInfo : public IUnknown {
  protected:
    ~ITypeInfo() = default;
};

class IDispatch : public IUnknown {
  public:
    virtual HRESULT GetTypeInfoCount(unsigned int* count) = 0;
    virtual HRESULT GetTypeInfo(unsigned int index, LCID lcid, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, unsigned int nameCount, LCID lcid,
                                  DISPID* dispIds) = 0;
    virtual HRESULT Invoke(DISPID dispId, REFIID iid, LCID lcid, WORD wFlags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, unsigned int* argErr) = 0;

  protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
  public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;

  protected:
    ~IClassFactory() = default;
};

// Reference counters shared between threads; both return the new count.
inline ULONG InterlockedIncrement(std::atomic<ULONG>& counter) noexcept { return ++counter; }
inline ULONG InterlockedDecrement(std::atomic<ULONG>& counter) noexcept { return --counter; }
