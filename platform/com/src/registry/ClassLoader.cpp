/*
 * Turns a ProgID into a CLSID, and a CLSID into a class object or instance, by reading the
 * registry. CoCreateInstance gets a class factory through CoGetClassObject, which looks up the
 * server's path under the CLSID and leaves loading to the table of loaded servers. Only
 * CoCreateInstance requires an initialized thread.
 */
#include "notar2/com/ClassLoader.h"

#include <string>

#include "ApartmentState.h"
#include "LoadedServers.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/Registry.h"

namespace {

using notar2::com::RegQueryValue;

// Version-independent ProgIDs point at the current version; a few hops cover any real chain
// and stop a loop.
constexpr int kMaxCurVerHops = 4;

}  // namespace

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid) {
    if (progId == nullptr || clsid == nullptr) {
        return E_INVALIDARG;
    }
    const notar2::com::Bstr text(SysAllocString(progId));
    if (text.get() == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::string name = notar2::com::utf8FromBstr(text.get());
    // A backslash would make the ProgID a path into other keys instead of one key name.
    if (name.empty() || name.find('\\') != std::string::npos) {
        return CO_E_CLASSSTRING;
    }
    // If "App.Doc" has CurVer "App.Doc.2", the CLSID is read under "App.Doc.2". The chain ends at
    // the first name without a usable CurVer; after four hops the name reached is used as it is.
    for (int hop = 0; hop < kMaxCurVerHops; ++hop) {
        auto current = RegQueryValue(name + "\\CurVer", "");
        if (!current || current->empty() || current->find('\\') != std::string::npos) {
            break;
        }
        name = std::move(*current);
    }
    const auto clsidText = RegQueryValue(name + "\\CLSID", "");
    // parseGuid writes only on success, so the caller's CLSID is unchanged when the text is
    // malformed.
    if (!clsidText || !notar2::com::parseGuid(*clsidText, *clsid)) {
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*serverInfo*/, REFIID iid,
                         void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // Other context bits are ignored as long as the in-process one is set.
    if ((context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    const auto path =
        RegQueryValue("CLSID\\" + notar2::com::formatGuid(clsid) + "\\InprocServer32", "");
    if (!path) {
        return REGDB_E_CLASSNOTREG;
    }
    if (path->empty()) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return notar2::com::registry::serverClassObject(*path, clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!notar2::com::registry::threadInitialized()) {
        return CO_E_NOTINITIALIZED;
    }
    notar2::com::ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) {
        return hr;
    }
    // Guards against a server that reports success but hands back no factory.
    if (!factory) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() { notar2::com::registry::unloadUnusedServers(); }
