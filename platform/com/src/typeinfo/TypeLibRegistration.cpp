/*
 * Keeps type libraries in the registry and loads them from there. RegisterTypeLib writes a tree of
 * library, version, language and system, whose last key holds the file path, and an entry for each
 * dispatchable interface. LoadRegTypeLib walks the same tree to find the best version, and
 * UnRegisterTypeLib takes it down from the leaf upwards. Versions and language IDs are hexadecimal
 * in key names, so all three must build keys with the same helpers.
 */
#include "notar2/com/TypeLibRegistration.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "ModuleTypeLib.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/Registry.h"

namespace notar2::com {
namespace {

constexpr const char* kNativeSystem = "linux64";

// Null means an unknown system. Loading and registering use only the native key; the others matter
// when an entry is removed.
const char* systemKey(SYSKIND syskind) {
    switch (syskind) {
        case SYS_WIN32:
            return "win32";
        case SYS_WIN64:
            return "win64";
        case SYS_LINUX64:
            return kNativeSystem;
    }
    return nullptr;
}

std::string hex(unsigned int value) {
    // An unsigned int of 32 bits needs eight digits and the terminator, so the text always fits.
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Version 1.10 becomes "1.a", without leading zeros.
std::string versionText(WORD major, WORD minor) { return hex(major) + "." + hex(minor); }

// "major.minor" in hexadecimal, nothing else.
std::optional<std::pair<WORD, WORD>> parseVersion(const std::string& text) {
    const std::size_t dot = text.find('.');
    // Both halves must be present, and nothing longer than "ffff.ffff", nine characters, can be a
    // version.
    if (dot == 0 || dot == std::string::npos || dot + 1 == text.size() || text.size() > 9) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long major = std::strtoul(text.c_str(), &end, 16);
    // Parsing has to stop exactly at the dot, so "1x.0" is refused.
    if (end != text.c_str() + dot || major > 0xFFFF) {
        return std::nullopt;
    }
    const unsigned long minor = std::strtoul(text.c_str() + dot + 1, &end, 16);
    // strtoul would accept a sign, reading "1.+2" as 1.2. Text after the number, as in "1.2.3",
    // leaves end short of the terminator.
    if (*end != '\0' || minor > 0xFFFF || text[dot + 1] == '-' || text[dot + 1] == '+') {
        return std::nullopt;
    }
    return std::make_pair(static_cast<WORD>(major), static_cast<WORD>(minor));
}

std::string libraryKey(REFGUID libid) { return "TypeLib\\" + formatGuid(libid); }

// The path must contain a slash, which the check for a leading one in RegisterTypeLib ensures.
// "/opt/a.so" gives "/opt", and "/a.so" gives "/" instead of an empty string.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Releases what GetLibAttr or GetTypeAttr handed out.
template <typename Owner, typename Attr, HRESULT (Owner::*Get)(Attr**),
          void (Owner::*Release)(Attr*)>
class Attributes {
  public:
    // The owner is kept as a plain pointer without a reference, so it must outlive this object.
    // Check result() before using the arrow, because attr_ may be null after a failure.
    explicit Attributes(Owner* owner) : owner_(owner) { hr_ = (owner->*Get)(&attr_); }
    ~Attributes() {
        if (attr_ != nullptr) {
            (owner_->*Release)(attr_);
        }
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    HRESULT result() const { return hr_; }
    const Attr* operator->() const { return attr_; }

  private:
    Owner* owner_;
    Attr* attr_ = nullptr;
    HRESULT hr_;
};

using LibAttr = Attributes<ITypeLib, TLIBATTR, &ITypeLib::GetLibAttr, &ITypeLib::ReleaseTLibAttr>;
using TypeAttr =
    Attributes<ITypeInfo, TYPEATTR, &ITypeInfo::GetTypeAttr, &ITypeInfo::ReleaseTypeAttr>;

HRESULT registerInterface(ITypeLib* lib, unsigned int index, const std::string& libid,
                          const std::string& version) {
    ComPtr<ITypeInfo> info;
    HRESULT hr = lib->GetTypeInfo(index, info.put());
    if (FAILED(hr)) {
        return hr;
    }
    const TypeAttr attr(info.get());
    if (FAILED(attr.result())) {
        return attr.result();
    }
    // Types that can't be called through IDispatch get no Interface entry and count as success.
    if ((attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE) == 0) {
        return S_OK;
    }
    Bstr name;
    // DISPID_UNKNOWN asks for the name of the type itself rather than one of its members.
    hr = info->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    const std::string key = "Interface\\" + formatGuid(attr->guid);
    const std::string proxy = formatGuid(CLSID_PSOAInterface);
    // The whole list is evaluated, left to right, before the loop looks at a result, so later
    // steps run even when an earlier one failed, and the first error is returned. The tree is
    // deleted first so that values of an earlier registration don't survive.
    for (HRESULT step : {RegDeleteTree(key), RegSetValue(key, "", name.toUtf8()),
                         RegSetValue(key + "\\ProxyStubClsid", "", proxy),
                         RegSetValue(key + "\\ProxyStubClsid32", "", proxy),
                         RegSetValue(key + "\\TypeLib", "", libid),
                         RegSetValue(key + "\\TypeLib", "Version", version)}) {
        if (FAILED(step)) {
            return step;
        }
    }
    return S_OK;
}

}  // namespace
}  // namespace notar2::com

using namespace notar2::com;

HRESULT LoadTypeLib(const char* path, ITypeLib** typeLib) {
    return typeinfo::ModuleTypeLib::load(path, typeLib);
}

// Picks the highest registered minor version that has the same major and is at least the one asked
// for. With 1.2, 1.a and 2.0 registered, a request for 1.3 gets 1.a.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** typeLib) {
    if (typeLib == nullptr) {
        return E_POINTER;
    }
    *typeLib = nullptr;
    try {
        const std::string libKey = libraryKey(libid);
        std::optional<WORD> best;
        for (const std::string& name : RegEnumKeys(libKey)) {
            // Subkeys that don't parse as versions are passed over.
            const auto version = parseVersion(name);
            if (version && version->first == major && version->second >= minor &&
                (!best || version->second > *best)) {
                best = version->second;
            }
        }
        if (!best) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        const std::string versionKey = libKey + "\\" + versionText(major, *best);
        std::optional<std::string> path =
            RegQueryValue(versionKey + "\\" + hex(lcid) + "\\" + kNativeSystem, "");
        // A library without an entry for the language falls back to the neutral one, language 0.
        if (!path && lcid != 0) {
            path = RegQueryValue(versionKey + "\\0\\" + kNativeSystem, "");
        }
        if (!path) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        ComPtr<ITypeLib> loaded;
        const HRESULT hr = LoadTypeLib(path->c_str(), loaded.put());
        if (FAILED(hr)) {
            return hr;
        }
        // Declared after loaded, so it is destroyed first, while the library is still referenced.
        // After the detach below, the caller's reference keeps the library alive for that.
        const LibAttr attr(loaded.get());
        if (FAILED(attr.result())) {
            return attr.result();
        }
        // The file may hold a different library or version than the registry says, so its own
        // attributes have to match the key it was found under.
        if (attr->guid != libid || attr->wMajorVerNum != major || attr->wMinorVerNum != *best) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        *typeLib = loaded.detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegisterTypeLib(ITypeLib* typeLib, const char* fullPath, const char* helpDir) {
    if (typeLib == nullptr || fullPath == nullptr) {
        return E_INVALIDARG;
    }
    // A relative path would depend on the working directory of whichever process loads the library
    // later.
    if (fullPath[0] != '/') {
        return E_INVALIDARG;
    }
    try {
        const LibAttr attr(typeLib);
        if (FAILED(attr.result())) {
            return attr.result();
        }
        Bstr help;
        // Index -1 stands for the library itself, whose help text becomes the default value of the
        // version key.
        HRESULT hr = typeLib->GetDocumentation(-1, nullptr, help.put());
        if (FAILED(hr)) {
            return hr;
        }
        const std::string libid = formatGuid(attr->guid);
        const std::string version = versionText(attr->wMajorVerNum, attr->wMinorVerNum);
        const std::string key = libraryKey(attr->guid) + "\\" + version;
        const std::string folder = helpDir != nullptr ? helpDir : folderOf(fullPath);
        // As in registerInterface, all the values are written before the first result is tested.
        for (HRESULT step :
             {RegSetValue(key, "", help.toUtf8()),
              RegSetValue(key + "\\" + hex(attr->lcid) + "\\" + kNativeSystem, "", fullPath),
              RegSetValue(key + "\\FLAGS", "", hex(attr->wLibFlags)),
              RegSetValue(key + "\\HELPDIR", "", folder)}) {
            if (FAILED(step)) {
                return step;
            }
        }
        const unsigned int count = typeLib->GetTypeInfoCount();
        for (unsigned int i = 0; i < count; ++i) {
            hr = registerInterface(typeLib, i, libid, version);
            if (FAILED(hr)) {
                return hr;
            }
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
    const char* system = systemKey(syskind);
    if (system == nullptr) {
        return E_INVALIDARG;
    }
    try {
        const std::string libText = formatGuid(libid);
        const std::string version = versionText(major, minor);
        const std::string libKey = libraryKey(libid);
        const std::string versionKey = libKey + "\\" + version;
        const std::string moduleKey = versionKey + "\\" + hex(lcid) + "\\" + system;
        // Nothing is touched unless this very language and system are registered.
        if (!RegKeyExists(moduleKey)) {
            return TYPE_E_REGISTRYACCESS;
        }
        for (const std::string& iid : RegEnumKeys("Interface")) {
            const std::string typeLibKey = "Interface\\" + iid + "\\TypeLib";
            // Only interfaces that still point to this library and version are removed; one since
            // registered by another version keeps its entry. The comparison works on text because
            // registration writes the same formats.
            if (RegQueryValue(typeLibKey, "") == libText &&
                RegQueryValue(typeLibKey, "Version") == version) {
                const HRESULT hr = RegDeleteTree("Interface\\" + iid);
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
        // The version goes once no other language or system is registered under it, and the
        // library once it has no version left.
        const std::string lcidKey = versionKey + "\\" + hex(lcid);
        HRESULT hr = RegDeleteTree(moduleKey);
        if (SUCCEEDED(hr) && RegEnumKeys(lcidKey).empty()) {
            hr = RegDeleteTree(lcidKey);
        }
        bool versionUsed = false;
        for (const std::string& name : RegEnumKeys(versionKey)) {
            // FLAGS and HELPDIR sit beside the language keys and don't keep a version alive. If
            // win64 remains under language 0 after linux64 is removed, key 0 stays, and with it
            // the version and the library.
            versionUsed = versionUsed || (name != "FLAGS" && name != "HELPDIR");
        }
        if (SUCCEEDED(hr) && !versionUsed) {
            hr = RegDeleteTree(versionKey);
        }
        // An earlier failure skips this step and is what the caller gets.
        if (SUCCEEDED(hr) && RegEnumKeys(libKey).empty()) {
            hr = RegDeleteTree(libKey);
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
