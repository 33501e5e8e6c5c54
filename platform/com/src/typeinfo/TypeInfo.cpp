/*
 * Describes one interface through ITypeInfo and calls its members by number. A late-bound call
 * takes two steps: GetIDsOfNames turns the names into ids, and Invoke then picks the member by id
 * and flags, has TypeInfoArguments collect the arguments and runs the member's own invoke function
 * on the instance. The description is validated before an object is created, and the methods then
 * work from it by simple searches in the order of its members.
 */
#include "notar2/com/TypeInfo.h"

#include <new>

#include "TypeInfoArguments.h"
#include "TypeLibNames.h"

namespace notar2::com {
namespace {

using typeinfo::sameName;

// The index among the in-parameters of any member with `id` that is called `name`.
DISPID paramId(const InterfaceDescription& iface, DISPID id, const OLECHAR* name) {
    // Several members can share an id, as the get and put of a property do, and one may have a
    // parameter that another lacks. The search therefore goes on to the next member instead of
    // stopping at the first one with the id.
    for (const MemberDescription& member : iface.members) {
        if (member.id != id) {
            continue;
        }
        for (std::size_t k = 0; k < member.params.size(); ++k) {
            const ParamDescription& param = member.params[k];
            if (param.flow == ParamFlow::In && sameName(name, param.name)) {
                return static_cast<DISPID>(k);
            }
        }
    }
    return DISPID_UNKNOWN;
}

}  // namespace

HRESULT TypeInfo::create(const InterfaceDescription& iface, TypeInfo** out,
                         IUnknown* owner) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    const HRESULT hr = validate(iface);
    // *out is already null at this point, and DispatchHelper and ModuleTypeLib rely on that when
    // creation fails.
    if (FAILED(hr)) {
        return hr;
    }
    *out = new (std::nothrow) TypeInfo(iface, owner);
    // Allocation uses the nothrow form because the function is noexcept; a null pointer becomes
    // E_OUTOFMEMORY.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT TypeInfo::create(const TypeLibDescription& library, REFIID iid, TypeInfo** out) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    const InterfaceDescription* iface = findInterface(library, iid);
    return iface != nullptr ? create(*iface, out) : TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_ITypeInfo) {
        return E_NOINTERFACE;
    }
    *object = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
}

ULONG TypeInfo::AddRef() { return InterlockedIncrement(refs_); }

ULONG TypeInfo::Release() {
    // Read into a local, since refs_ is gone once the object has deleted itself.
    const ULONG left = InterlockedDecrement(refs_);
    if (left == 0) {
        delete this;
    }
    return left;
}

// The structure starts zeroed, so fields not set below read as 0. cFuncs counts members, so the
// get and the put of a property count as two. The caller hands the structure back through
// ReleaseTypeAttr.
HRESULT TypeInfo::GetTypeAttr(TYPEATTR** attr) {
    if (attr == nullptr) {
        return E_POINTER;
    }
    *attr = new (std::nothrow) TYPEATTR{};
    if (*attr == nullptr) {
        return E_OUTOFMEMORY;
    }
    (*attr)->guid = iface_.iid;
    (*attr)->typekind = TKIND_DISPATCH;
    (*attr)->cFuncs = static_cast<WORD>(iface_.members.size());
    (*attr)->wTypeFlags =
        TYPEFLAG_FDISPATCHABLE | (iface_.dual ? TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION : 0);
    return S_OK;
}

void TypeInfo::ReleaseTypeAttr(TYPEATTR* attr) { delete attr; }

// The index is a position in the member list and not a dispatch id; the id is the first field of
// the result. The caller frees it through ReleaseFuncDesc.
HRESULT TypeInfo::GetFuncDesc(unsigned int index, FUNCDESC** desc) {
    if (desc == nullptr) {
        return E_POINTER;
    }
    *desc = nullptr;
    if (index >= iface_.members.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    const MemberDescription& member = iface_.members[index];
    *desc = new (std::nothrow) FUNCDESC{member.id, static_cast<INVOKEKIND>(member.kind),
                                        static_cast<short>(member.params.size())};
    return *desc != nullptr ? S_OK : E_OUTOFMEMORY;
}

void TypeInfo::ReleaseFuncDesc(FUNCDESC* desc) { delete desc; }

// The first name is the member and the others are its parameters. For a member with id 3 and
// in-parameters x and y, the names Move and y give the ids 3 and 1 if the member is called Move.
HRESULT TypeInfo::GetIDsOfNames(OLECHAR** names, unsigned int count, DISPID* ids) {
    if (names == nullptr || ids == nullptr || count == 0) {
        return E_INVALIDARG;
    }
    DISPID id = DISPID_UNKNOWN;
    for (const MemberDescription& member : iface_.members) {
        if (sameName(names[0], member.name)) {
            id = member.id;
            break;
        }
    }
    ids[0] = id;
    bool allKnown = id != DISPID_UNKNOWN;
    for (unsigned int i = 1; i < count; ++i) {
        // Without a known member its parameters cannot be looked up, so they are unknown as well.
        // The loop does not stop at an unknown name, so the caller finds an entry in ids for each
        // name and can see which ones failed.
        ids[i] = id == DISPID_UNKNOWN ? DISPID_UNKNOWN : paramId(iface_, id, names[i]);
        allKnown = allKnown && ids[i] != DISPID_UNKNOWN;
    }
    return allKnown ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT TypeInfo::Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* /*excepInfo*/, unsigned int* argErr) {
    if (instance == nullptr) {
        return E_POINTER;
    }
    if (params == nullptr) {
        return E_INVALIDARG;
    }
    // The flags choose between members with the same id, such as the get and the put of a
    // property.
    const MemberDescription* member = findMember(id, flags);
    if (member == nullptr) {
        return DISP_E_MEMBERNOTFOUND;
    }
    typeinfo::TypeInfoArguments args;
    // A failure here returns before the member runs, so the instance is not touched when the
    // arguments do not fit.
    HRESULT hr = args.collect(*member, *params, argErr);
    if (FAILED(hr)) {
        return hr;
    }
    // The member writes to a local, which leaves the caller's result unchanged on failure and lets
    // the call work when the caller passes no result.
    VARIANT returned;
    VariantInit(&returned);
    returned.vt = member->returns;
    hr = member->invoke(instance, args.data(), args.count(), &returned);
    if (FAILED(hr) || result == nullptr) {
        // The value is not handed on, so whatever it owns, such as a string, is released here.
        VariantClear(&returned);
        return hr;
    }
    *result = returned;
    // The plain copy passes ownership of the contents to the caller, so returned must not be
    // cleared on this path.
    return hr;
}

HRESULT TypeInfo::GetDocumentation(DISPID id, BSTR* name, BSTR* help) {
    // DISPID_UNKNOWN stands for the interface itself rather than a member.
    if (id == DISPID_UNKNOWN) {
        return typeinfo::documentation(iface_.name, iface_.help, name, help);
    }
    for (const MemberDescription& member : iface_.members) {
        // The first member with the id answers, so a property is described by whichever accessor
        // is listed first.
        if (member.id == id) {
            return typeinfo::documentation(member.name, member.help, name, help);
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

// The member with `id` whose kind is among `flags`; a property has a get and a put.
const MemberDescription* TypeInfo::findMember(DISPID id, WORD flags) const noexcept {
    for (const MemberDescription& member : iface_.members) {
        // The kind is tested as a bit, so flags may name several kinds at once; the first member
        // listed that matches is then taken.
        if (member.id == id && (flags & static_cast<WORD>(member.kind)) != 0) {
            return &member;
        }
    }
    return nullptr;
}

}  // namespace notar2::com
