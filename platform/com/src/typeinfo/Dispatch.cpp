/*
 * Answers the IDispatch calls of an object from type information. The constructor used decides the
 * source: a TypeInfo held by the helper itself, or a TypeInfoHolder that belongs to someone else
 * and is asked first wherever it is set. The constructors cannot report an error, so failure_
 * keeps it and the later calls that need type information return it.
 */
#include "notar2/com/Dispatch.h"

namespace notar2::com {

DispatchHelper::DispatchHelper(const InterfaceDescription& iface) noexcept : iid_(iface.iid) {
    TypeInfo* created = nullptr;
    failure_ = TypeInfo::create(iface, &created);
    typeInfo_.attach(created);
}

// failure_ is worked out from the member because the parameter has been moved from by then, so
// typeInfo_ must be declared before failure_.
DispatchHelper::DispatchHelper(ComPtr<TypeInfo> typeInfo) noexcept
    : typeInfo_(std::move(typeInfo)), failure_(typeInfo_ ? S_OK : E_POINTER) {
    if (typeInfo_) {
        iid_ = typeInfo_->description().iid;
    }
}

// Only the address is kept, so the holder must outlive the helper.
DispatchHelper::DispatchHelper(TypeInfoHolder& holder) noexcept
    : holder_(&holder), iid_(holder.iid()) {}

bool DispatchHelper::offers(REFIID iid) const noexcept {
    // iid_ may be set although no type information could be made; the object's own interface is
    // then not offered.
    return iid == IID_IUnknown || iid == IID_IDispatch ||
           ((typeInfo_ || holder_ != nullptr) && iid == iid_);
}

HRESULT DispatchHelper::getTypeInfoCount(unsigned int* count) const noexcept {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = typeInfo_ || holder_ != nullptr ? 1 : 0;
    return S_OK;
}

HRESULT DispatchHelper::getTypeInfo(unsigned int index, ITypeInfo** out) const noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // The stored failure comes before the index check, so a caller learns why there is no type
    // information whatever index it asks for.
    if (holder_ == nullptr && !typeInfo_) {
        return failure_;
    }
    if (index != 0) {
        return DISP_E_BADINDEX;
    }
    if (holder_ != nullptr) {
        return holder_->get(out);
    }
    // The caller receives a reference of its own and must release it.
    typeInfo_->AddRef();
    *out = typeInfo_.get();
    return S_OK;
}

HRESULT DispatchHelper::getIDsOfNames(REFIID iid, OLECHAR** names, unsigned int count,
                                      DISPID* ids) const noexcept {
    // IDispatch reserves this parameter, and it must be GUID_NULL.
    if (iid != GUID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    if (holder_ != nullptr) {
        return holder_->getIDsOfNames(names, count, ids);
    }
    return typeInfo_ ? typeInfo_->GetIDsOfNames(names, count, ids) : failure_;
}

HRESULT DispatchHelper::invoke(void* object, DISPID id, REFIID iid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepInfo,
                               unsigned int* argErr) const noexcept {
    if (iid != GUID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    if (holder_ != nullptr) {
        return holder_->invoke(object, id, flags, params, result, excepInfo, argErr);
    }
    if (!typeInfo_) {
        return failure_;
    }
    return typeInfo_->Invoke(object, id, flags, params, result, excepInfo, argErr);
}

}  // namespace notar2::com
