#include "notar2/com/TypeInfo.h"

#include <new>

#include "TypeInfoArguments.h"
#include "TypeLibNames.h"

namespace notar2::com {
namespace {

using typeinfo::sameName;

// The index among the in-parameters of any member with `id` that is called `name`.
DISPID paramId(const InterfaceDescription& iface, DISPID id, const OLECHAR* name) {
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

HRESULT copyText(const char* text, BSTR* out) {
    if (out == nullptr) {
        return S_OK;
    }
    *out = bstrFromUtf8(text != nullptr ? text : "");
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT TypeInfo::create(const InterfaceDescription& iface, TypeInfo** out) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    const HRESULT hr = validate(iface);
    if (FAILED(hr)) {
        return hr;
    }
    *out = new (std::nothrow) TypeInfo(iface);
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
    const ULONG left = InterlockedDecrement(refs_);
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT TypeInfo::GetIDsOfNames(OLECHAR** names, unsigned int count, DISPID* ids) const noexcept {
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
        ids[i] = id == DISPID_UNKNOWN ? DISPID_UNKNOWN : paramId(iface_, id, names[i]);
        allKnown = allKnown && ids[i] != DISPID_UNKNOWN;
    }
    return allKnown ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT TypeInfo::Invoke(void* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* /*excepInfo*/, unsigned int* argErr) const noexcept {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (params == nullptr) {
        return E_INVALIDARG;
    }
    const MemberDescription* member = findMember(id, flags);
    if (member == nullptr) {
        return DISP_E_MEMBERNOTFOUND;
    }
    typeinfo::TypeInfoArguments args;
    HRESULT hr = args.collect(*member, *params, argErr);
    if (FAILED(hr)) {
        return hr;
    }
    VARIANT returned;
    VariantInit(&returned);
    returned.vt = member->returns;
    hr = member->invoke(object, args.data(), args.count(), &returned);
    if (FAILED(hr) || result == nullptr) {
        VariantClear(&returned);
        return hr;
    }
    *result = returned;
    return hr;
}

HRESULT TypeInfo::GetDocumentation(DISPID id, BSTR* name, BSTR* help) const noexcept {
    const char* foundName = nullptr;
    const char* foundHelp = nullptr;
    if (id == DISPID_UNKNOWN) {
        foundName = iface_.name;
        foundHelp = iface_.help;
    } else {
        for (const MemberDescription& member : iface_.members) {
            if (member.id == id) {
                foundName = member.name;
                foundHelp = member.help;
                break;
            }
        }
    }
    if (foundName == nullptr) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT hr = copyText(foundName, name);
    if (SUCCEEDED(hr)) {
        hr = copyText(foundHelp, help);
        if (FAILED(hr) && name != nullptr) {
            SysFreeString(*name);
            *name = nullptr;
        }
    }
    return hr;
}

// The member with `id` whose kind is among `flags`; a property has a get and a put.
const MemberDescription* TypeInfo::findMember(DISPID id, WORD flags) const noexcept {
    for (const MemberDescription& member : iface_.members) {
        if (member.id == id && (flags & static_cast<WORD>(member.kind)) != 0) {
            return &member;
        }
    }
    return nullptr;
}

}  // namespace notar2::com
