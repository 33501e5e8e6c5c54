// A small dual interface for the tests, its description, and an object implementing it.
#pragma once

#include <cstdint>
#include <string>

#include "notar2/com/Bstr.h"
#include "notar2/com/Dispatch.h"
#include "notar2/com/TypeLib.h"
#include "notar2/com/TypeLibInvoker.h"

namespace notar2::com::test {

// Describes a small scriptable counter to the type library code and implements it, so the tests
// can drive dispatch on an object whose state they know. The description nests: parameter arrays
// go into kCounterMembers, those into kCounterInterfaces, and those into kCounterLibrary. Each
// member entry pairs a DISPID and a kind with an invoker bound to one ICounter method. Counter
// takes its IDispatch side from DispatchImpl, built from the interface description, a shared
// TypeInfo or a TypeInfoHolder, and keeps count, name and enabled flag in plain fields.
inline constexpr IID IID_ICounter = {
    0x6B1F3C2A, 0x41D7, 0x4E0B, {0x9A, 0x52, 0x1C, 0x7E, 0x30, 0x88, 0xD4, 0x11}};
inline constexpr GUID LIBID_CounterLib = {
    0x6B1F3C2B, 0x41D7, 0x4E0B, {0x9A, 0x52, 0x1C, 0x7E, 0x30, 0x88, 0xD4, 0x11}};

// The declaration order here is the vtable order, and kCounterMembers repeats it, so a method
// added or moved here must be added or moved there too.
class ICounter : public IDispatch {
  public:
    virtual HRESULT get_Value(int32_t* value) = 0;
    virtual HRESULT put_Value(int32_t value) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT Add(int32_t amount, int32_t* total) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT get_Limit(int32_t* limit) = 0;
    virtual HRESULT Scale(int32_t factor, int16_t offset) = 0;

  protected:
    // Protected and not virtual, so nobody can delete an object through an ICounter pointer; its
    // life is ended by Release.
    ~ICounter() = default;
};

namespace dispid {
// DISPID_VALUE is 0, which Automation treats as the default member, so the other members are
// numbered from 1.
inline constexpr DISPID kValue = DISPID_VALUE;
inline constexpr DISPID kName = 1;
inline constexpr DISPID kEnabled = 2;
inline constexpr DISPID kAdd = 3;
inline constexpr DISPID kReset = 4;
inline constexpr DISPID kLimit = 5;
inline constexpr DISPID kScale = 6;
}  // namespace dispid

// Shared by the gets of Value and Limit, which is why the result is called "value" in both.
inline constexpr ParamDescription kI4Retval[] = {{"value", VT_I4, ParamFlow::OutRetval}};
inline constexpr ParamDescription kI4In[] = {{"newValue", VT_I4}};
inline constexpr ParamDescription kBstrRetval[] = {{"name", VT_BSTR, ParamFlow::OutRetval}};
inline constexpr ParamDescription kBstrIn[] = {{"newName", VT_BSTR}};
inline constexpr ParamDescription kBoolRetval[] = {{"enabled", VT_BOOL, ParamFlow::OutRetval}};
inline constexpr ParamDescription kBoolIn[] = {{"newEnabled", VT_BOOL}};
// The retval comes last and is not an argument the caller passes: Add has two parameters here but
// an in-parameter count of 1.
inline constexpr ParamDescription kAddParams[] = {{"amount", VT_I4},
                                                  {"total", VT_I4, ParamFlow::OutRetval}};
inline constexpr ParamDescription kScaleParams[] = {{"factor", VT_I4}, {"offset", VT_I2}};

// In vtable order.
inline constexpr MemberDescription kCounterMembers[] = {
    {"Value", dispid::kValue, MemberKind::PropertyGet, "The count", kI4Retval, VT_I4,
     invoker<&ICounter::get_Value>},
    {"Value", dispid::kValue, MemberKind::PropertyPut, "The count", kI4In, VT_EMPTY,
     invoker<&ICounter::put_Value>},
    {"Name", dispid::kName, MemberKind::PropertyGet, "", kBstrRetval, VT_BSTR,
     invoker<&ICounter::get_Name>},
    {"Name", dispid::kName, MemberKind::PropertyPut, "", kBstrIn, VT_EMPTY,
     invoker<&ICounter::put_Name>},
    {"Enabled", dispid::kEnabled, MemberKind::PropertyGet, "", kBoolRetval, VT_BOOL,
     invoker<&ICounter::get_Enabled>},
    {"Enabled", dispid::kEnabled, MemberKind::PropertyPut, "", kBoolIn, VT_EMPTY,
     invoker<&ICounter::put_Enabled>},
    {"Add", dispid::kAdd, MemberKind::Method, "Adds and returns the new count", kAddParams, VT_I4,
     invoker<&ICounter::Add>},
    {"Reset", dispid::kReset, MemberKind::Method, "", {}, VT_EMPTY, invoker<&ICounter::Reset>},
    {"Limit", dispid::kLimit, MemberKind::PropertyGet, "Read-only", kI4Retval, VT_I4,
     invoker<&ICounter::get_Limit>},
    {"Scale", dispid::kScale, MemberKind::Method, "", kScaleParams, VT_EMPTY,
     invoker<&ICounter::Scale>},
};

inline constexpr InterfaceDescription kCounterInterfaces[] = {
    {"ICounter", IID_ICounter, true, "A counter scripts can drive", kCounterMembers},
};

inline constexpr TypeLibDescription kCounterLibrary = {
    "CounterLib", LIBID_CounterLib, 1, 0, "Counters for the tests", kCounterInterfaces};

// A reference to the array element, not a copy, so its address equals the one findInterface
// returns for IID_ICounter.
inline constexpr const InterfaceDescription& kCounterInterface = kCounterInterfaces[0];

class Counter : public DispatchImpl<ICounter> {
  public:
    // The flag is borrowed and written by the destructor, so it must outlive the counter; null
    // means nobody is watching.
    explicit Counter(bool* destroyed = nullptr)
        : DispatchImpl(kCounterInterface), destroyed_(destroyed) {}
    // Lets several counters use one TypeInfo. A null pointer is accepted here and shows up later,
    // as a type info count of 0 and E_POINTER from the calls that need it.
    Counter(ComPtr<TypeInfo> shared, bool* destroyed)
        : DispatchImpl(std::move(shared)), destroyed_(destroyed) {}
    // Dispatches through the type library registered for the test server.
    explicit Counter(TypeInfoHolder& registered) : DispatchImpl(registered), destroyed_(nullptr) {}

    // These accessors read the state directly, so a test can check the effect of a dispatched call
    // without a second one.
    int32_t value() const { return value_; }
    std::string name() const { return name_.toUtf8(); }
    bool enabled() const { return enabled_; }

    HRESULT get_Value(int32_t* value) override {
        *value = value_;
        return S_OK;
    }
    HRESULT put_Value(int32_t value) override {
        value_ = value;
        return S_OK;
    }
    // The caller receives a string of its own and must free it. Copying by length keeps embedded
    // null characters.
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocStringLen(name_.get(), name_.length());
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_Name(BSTR name) override {
        // An incoming BSTR still belongs to the caller, so the counter stores a copy.
        name_.reset(SysAllocStringLen(name, SysStringLen(name)));
        return S_OK;
    }
    // VARIANT_TRUE is -1, not 1, hence the explicit mapping from bool.
    HRESULT get_Enabled(VARIANT_BOOL* enabled) override {
        *enabled = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_Enabled(VARIANT_BOOL enabled) override {
        // Compares with VARIANT_FALSE rather than VARIANT_TRUE, so 1 enables the counter just as
        // -1 does.
        enabled_ = enabled != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Add(int32_t amount, int32_t* total) override {
        // A disabled counter fails before value_ or *total is touched, which gives tests a method
        // that returns an error on demand.
        if (!enabled_) {
            return E_FAIL;
        }
        value_ += amount;
        *total = value_;
        return S_OK;
    }
    HRESULT Reset() override {
        // Goes to 0, not back to the initial 1, and leaves name and enabled flag alone.
        value_ = 0;
        return S_OK;
    }
    HRESULT get_Limit(int32_t* limit) override {
        *limit = 100;
        return S_OK;
    }
    HRESULT Scale(int32_t factor, int16_t offset) override {
        // Multiplies before adding: a count of 4 with factor 3 and offset -2 becomes 10.
        value_ = value_ * factor + offset;
        return S_OK;
    }

  protected:
    // Protected, so a Counter can be neither a local variable nor deleted by a test.
    ~Counter() override {
        if (destroyed_ != nullptr) {
            *destroyed_ = true;
        }
    }

  private:
    bool* destroyed_;
    // Starts at 1 so that a Reset to 0 can be told from a fresh counter.
    int32_t value_ = 1;
    Bstr name_ = Bstr::fromUtf8("tally");
    bool enabled_ = true;
};

}  // namespace notar2::com::test
