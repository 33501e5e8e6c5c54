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

inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

enum TYPEKIND { TKIND_INTERFACE = 3, TKIND_DISPATCH = 4, TKIND_COCLASS = 5 };

// What GetTypeAttr tells of a type; released with ReleaseTypeAttr.
struct TYPEATTR {
    GUID guid;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

enum INVOKEKIND { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4 };

// What GetFuncDesc tells of one member; released with ReleaseFuncDesc.
struct FUNCDESC {
    DISPID memid;
    INVOKEKIND invkind;
    short cParams;  // all parameters, the retval included
};

// The type information of one interface: the members a late-bound call can reach.  Only the
// services IDispatch and registration use are declared.
class ITypeInfo : public IUnknown {
  public:
    virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
    // Member `index`, 0 to TYPEATTR::cFuncs - 1, in the interface's function order.
    virtual HRESULT GetFuncDesc(unsigned int index, FUNCDESC** desc) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
    // Fills ids[0] with the DISPID of the member names[0] and the rest with the parameter
    // indexes of the named arguments names[1..].
    virtual HRESULT GetIDsOfNames(OLECHAR** names, unsigned int count, DISPID* ids) = 0;
    // Calls member `id` of `instance`, the interface pointer, as IDispatch::Invoke would.
    virtual HRESULT Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, unsigned int* argErr) = 0;
    // The name and help string of member `id`, or of the type itself for DISPID_UNKNOWN.
    // Either out-pointer may be null; the caller frees the strings.
    virtual HRESULT GetDocumentation(DISPID id, BSTR* name, BSTR* help) = 0;

  protected:
    ~ITypeInfo() = default;
};

// The platform a type library is registered for: a key of its own under the version key.
// This runtime loads only SYS_LINUX64 registrations.
enum SYSKIND { SYS_WIN32 = 1, SYS_WIN64 = 3, SYS_LINUX64 = 0x100 };

// What GetLibAttr tells of a type library; released with ReleaseTLibAttr.
struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

// A loaded type library: its attributes and the type information of its interfaces.  It
// keeps the module that holds it loaded for as long as it or any ITypeInfo from it lives.
class ITypeLib : public IUnknown {
  public:
    virtual unsigned int GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(unsigned int index, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;
    // The name and help string of type `index`, or of the library itself for -1.
    virtual HRESULT GetDocumentation(int index, BSTR* name, BSTR* help) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;

  protected:
    ~ITypeLib() = default;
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
