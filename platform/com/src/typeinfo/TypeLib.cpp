/*
 * Checks hand-written descriptions of type libraries and offers small lookups on them. Validating
 * a library validates each interface, which in turn checks each member's name, DISPID, kind,
 * invoker, parameters and clashes with earlier members. The first problem ends the check with
 * E_INVALIDARG and a text saying where it is. Code such as the argument conversion relies on the
 * rules kept here.
 */
#include "notar2/com/TypeLib.h"

#include <string>
#include <utility>

#include "TypeLibNames.h"

namespace notar2::com {
namespace {

using typeinfo::isIdentifier;
using typeinfo::sameName;

// The kinds TypeLibInvoker.h can pass.
bool isParamKind(VARTYPE vt) {
    switch (vt) {
        case VT_I2:
        case VT_I4:
        case VT_BOOL:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_VARIANT:
            return true;
        default:
            return false;
    }
}

// The caller may pass null when it needs no text; the result is E_INVALIDARG either way.
HRESULT fail(std::string* problem, std::string text) {
    if (problem != nullptr) {
        *problem = std::move(text);
    }
    return E_INVALIDARG;
}

// The question mark stands in for a null member name, which can't be appended to a string.
// validate comes here with one when it reports a member whose name is missing.
std::string where(const InterfaceDescription& iface, const MemberDescription& member) {
    return std::string(iface.name) + "." + (member.name != nullptr ? member.name : "?");
}

HRESULT validateParams(const InterfaceDescription& iface, const MemberDescription& member,
                       std::string* problem) {
    const std::size_t count = member.params.size();
    std::size_t retvals = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ParamDescription& param = member.params[i];
        // An in-parameter may go without a name, but a retval may not. A name that is given has to
        // be an identifier in both cases.
        if (param.name != nullptr ? !isIdentifier(param.name) : param.flow != ParamFlow::In) {
            return fail(problem, where(iface, member) + ": a parameter name is no identifier");
        }
        // An IID is allowed only on VT_DISPATCH, since the argument conversion reads pdispVal as
        // soon as a parameter has one.
        if (!isParamKind(param.type) || (param.iid != nullptr && param.type != VT_DISPATCH)) {
            return fail(problem,
                        where(iface, member) + "(" + std::to_string(i) + "): unsupported kind");
        }
        for (std::size_t j = 0; j < i && param.name != nullptr; ++j) {
            // sameName is false for null, so unnamed earlier parameters never count as duplicates.
            if (sameName(member.params[j].name, param.name)) {
                return fail(problem, where(iface, member) + ": parameter " + param.name + " twice");
            }
        }
        if (param.flow == ParamFlow::OutRetval) {
            ++retvals;
            // Only the last position passes, which also limits a member to one retval and lets the
            // code below find it at count - 1.
            if (i + 1 != count) {
                return fail(problem, where(iface, member) + ": the retval must come last");
            }
        }
    }
    // Without a retval the member must return VT_EMPTY. A member with an in VT_I4 and a retval of
    // VT_BSTR must declare VT_BSTR as its return kind.
    const VARTYPE retvalKind = retvals == 0 ? VT_EMPTY : member.params[count - 1].type;
    if (member.returns != retvalKind) {
        return fail(problem, where(iface, member) + ": the return kind is not the retval's");
    }
    const std::size_t ins = count - retvals;
    if (member.kind == MemberKind::PropertyGet && (ins != 0 || retvals != 1)) {
        return fail(problem, where(iface, member) + ": a get takes nothing and has a retval");
    }
    // TypeInfoArguments::collect fills just one slot for a put, so a second in-parameter would
    // never get an argument.
    if (member.kind == MemberKind::PropertyPut && (ins != 1 || retvals != 0)) {
        return fail(problem, where(iface, member) + ": a put takes exactly one value");
    }
    return S_OK;
}

// A DISPID names one method, or the get and put of one property.
HRESULT validateSharing(const InterfaceDescription& iface, std::size_t index,
                        std::string* problem) {
    const MemberDescription& member = iface.members[index];
    for (std::size_t j = 0; j < index; ++j) {
        const MemberDescription& other = iface.members[j];
        const bool sameId = other.id == member.id;
        const bool named = sameName(other.name, member.name);
        if (!sameId && !named) {
            continue;
        }
        // A get and a put named Name, both with DISPID 3, may share. Name with DISPIDs 3 and 4
        // fails, as does a method sharing either one. A third accessor on the same DISPID fails
        // too, because its kind repeats one of the pair.
        const bool propertyPair = sameId && named && other.kind != member.kind &&
                                  other.kind != MemberKind::Method &&
                                  member.kind != MemberKind::Method;
        if (!propertyPair) {
            const std::string what =
                sameId ? "DISPID " + std::to_string(member.id) : std::string("the name");
            return fail(problem, where(iface, member) + ": " + what + " already used");
        }
    }
    return S_OK;
}

}  // namespace

// The retval is left out, so this is the number of arguments a caller has to pass.
std::size_t inParamCount(const MemberDescription& member) noexcept {
    std::size_t count = 0;
    for (const ParamDescription& param : member.params) {
        count += param.flow == ParamFlow::In ? 1 : 0;
    }
    return count;
}

// The result points into the library's own list and is valid only as long as that list is. Null
// means that no interface has the IID.
const InterfaceDescription* findInterface(const TypeLibDescription& library, REFIID iid) noexcept {
    for (const InterfaceDescription& iface : library.interfaces) {
        if (iface.iid == iid) {
            return &iface;
        }
    }
    return nullptr;
}

HRESULT validate(const InterfaceDescription& iface, std::string* problem) {
    if (!isIdentifier(iface.name)) {
        return fail(problem, "an interface name is no identifier");
    }
    if (iface.iid == GUID_NULL) {
        return fail(problem, std::string(iface.name) + ": no IID");
    }
    for (std::size_t i = 0; i < iface.members.size(); ++i) {
        const MemberDescription& member = iface.members[i];
        if (!isIdentifier(member.name)) {
            return fail(problem, where(iface, member) + ": the name is no identifier");
        }
        // DISPID_UNKNOWN is what a failed name lookup yields, and DISPID_PROPERTYPUT marks the
        // value of a put, so neither can identify a member.
        if (member.id == DISPID_UNKNOWN || member.id == DISPID_PROPERTYPUT) {
            return fail(problem, where(iface, member) + ": a reserved DISPID");
        }
        // An enum variable can hold a value outside its enumerators, for instance after a cast, so
        // the kind is checked as well.
        if (member.kind != MemberKind::Method && member.kind != MemberKind::PropertyGet &&
            member.kind != MemberKind::PropertyPut) {
            return fail(problem, where(iface, member) + ": an unknown kind");
        }
        if (member.invoke == nullptr) {
            return fail(problem, where(iface, member) + ": no invoker");
        }
        HRESULT hr = validateParams(iface, member, problem);
        if (SUCCEEDED(hr)) {
            // Each member is compared only with those before it, which covers every pair once by
            // the end of the loop.
            hr = validateSharing(iface, i, problem);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// Interfaces are checked before classes, because each class must name one of them as its default
// interface. On success the problem text is left untouched.
HRESULT validate(const TypeLibDescription& library, std::string* problem) {
    if (!isIdentifier(library.name)) {
        return fail(problem, "the library name is no identifier");
    }
    if (library.libid == GUID_NULL) {
        return fail(problem, std::string(library.name) + ": no LIBID");
    }
    for (std::size_t i = 0; i < library.interfaces.size(); ++i) {
        const InterfaceDescription& iface = library.interfaces[i];
        const HRESULT hr = validate(iface, problem);
        if (FAILED(hr)) {
            return hr;
        }
        for (std::size_t j = 0; j < i; ++j) {
            const InterfaceDescription& other = library.interfaces[j];
            // Names are compared without regard to ASCII case, so IFoo and ifoo clash even with
            // different IIDs.
            if (other.iid == iface.iid || sameName(other.name, iface.name)) {
                return fail(problem, std::string(iface.name) + ": IID or name already used");
            }
        }
    }
    for (std::size_t i = 0; i < library.classes.size(); ++i) {
        const CoClassDescription& coclass = library.classes[i];
        if (!isIdentifier(coclass.name) || coclass.clsid == GUID_NULL) {
            return fail(problem, "a class without name or CLSID");
        }
        if (findInterface(library, coclass.defaultInterface) == nullptr) {
            return fail(problem, std::string(coclass.name) + ": its interface is not described");
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (library.classes[j].clsid == coclass.clsid) {
                return fail(problem, std::string(coclass.name) + ": CLSID already used");
            }
        }
    }
    return S_OK;
}

}  // namespace notar2::com
