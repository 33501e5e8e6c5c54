// Type libraries in the class registry.  A server registers the library it carries as a
// resource (Resources.h), and any host finds it again by LIBID and version:
//
//     TypeLib\{LIBID}\1.0                  = help string
//     TypeLib\{LIBID}\1.0\0\linux64        = full path of the module
//     TypeLib\{LIBID}\1.0\FLAGS            = 0
//     TypeLib\{LIBID}\1.0\HELPDIR          = folder of the module
//     Interface\{IID}                      = interface name
//     Interface\{IID}\ProxyStubClsid(32)   = the OLE-Automation proxy
//     Interface\{IID}\TypeLib              = {LIBID}, with "Version" = 1.0
//
// Versions are written in hexadecimal, "major.minor", as the platform does.
#pragma once

#include "notar2/com/Guid.h"
#include "notar2/com/Types.h"
#include "notar2/com/Unknown.h"

extern "C" {

// The type library (RT_TYPELIB, id 1) of the module at `path`, which must be absolute.  The
// library keeps the module loaded.  TYPE_E_CANTLOADLIBRARY when the module cannot be loaded,
// carries no type library or carries one its own checks refuse.
HRESULT LoadTypeLib(const char* path, ITypeLib** typeLib);

// The registered library `libid` with version `major` and the highest minor version not
// below `minor`, for `lcid` or else language-neutral.  TYPE_E_LIBNOTREGISTERED when there is
// none or the module registered for it carries another library.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** typeLib);

// Writes the keys above for `typeLib`, loaded from `fullPath`; `helpDir` may be null (the
// module's folder).  Only dispatchable interfaces get Interface keys.
HRESULT RegisterTypeLib(ITypeLib* typeLib, const char* fullPath, const char* helpDir);

// Removes the version's keys and the Interface keys that name this library and version.
// TYPE_E_REGISTRYACCESS when that version is not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);

}  // extern "C"
