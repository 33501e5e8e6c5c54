// Creating objects of registered classes: a thread initializes the runtime, finds a class by
// its ProgID and creates an object from the in-process server the registry names.  Servers
// stay loaded until CoFreeUnusedLibraries finds they have no objects left.
#pragma once

#include "notar2/com/Guid.h"
#include "notar2/com/Types.h"
#include "notar2/com/Unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// The functions an in-process server exports.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

extern "C" {

// Counted per thread: S_OK the first time, S_FALSE when the thread was initialized already.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// The class a ProgID names, through "ProgID\CurVer" first when it has one.  CO_E_CLASSSTRING
// when the ProgID is not registered.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid);

// The class object of a class registered under "CLSID\{...}\InprocServer32".
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid,
                         void** object);

// CO_E_NOTINITIALIZED before CoInitialize on this thread; REGDB_E_CLASSNOTREG when the class
// has no in-process server; CLASS_E_CLASSNOTAVAILABLE when its library or export is missing.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Unloads every server whose DllCanUnloadNow says S_OK.
void CoFreeUnusedLibraries();

}  // extern "C"
