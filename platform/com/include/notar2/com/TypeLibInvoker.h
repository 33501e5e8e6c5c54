// Writes a MemberInvoker from a pointer to a member of a dual interface, so a server lists
// `invoker<&ICounter::Add>` in its description instead of unpacking VARIANTs by hand.
//
// In-parameters may be int32_t (VT_I4), int16_t (VT_I2 or VT_BOOL, which share the type),
// BSTR, IDispatch*, a pointer to a dual interface, and VARIANT; the callee borrows them.  A last
// parameter that points to one of those types is the retval, which the callee fills and the caller
// then owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "notar2/com/TypeLib.h"

namespace notar2::com {
namespace detail {

template <typename T>
struct InArg;

template <>
struct InArg<int32_t> {
    static bool accepts(VARTYPE vt) { return vt == VT_I4; }
    static int32_t get(const VARIANT& v) { return v.lVal; }
};
template <>
struct InArg<int16_t> {
    static bool accepts(VARTYPE vt) { return vt == VT_I2 || vt == VT_BOOL; }
    static int16_t get(const VARIANT& v) { return v.iVal; }
};
template <>
struct InArg<BSTR> {
    static bool accepts(VARTYPE vt) { return vt == VT_BSTR; }
    static BSTR get(const VARIANT& v) { return v.bstrVal; }
};
template <>
struct InArg<IDispatch*> {
    static bool accepts(VARTYPE vt) { return vt == VT_DISPATCH; }
    static IDispatch* get(const VARIANT& v) { return v.pdispVal; }
};
// A dual interface: the argument was asked for it before the call (ParamDescription::iid).
template <typename T>
struct InArg<T*> {
    static_assert(std::is_base_of_v<IDispatch, T>, "interface parameters are dual interfaces");
    static bool accepts(VARTYPE vt) { return vt == VT_DISPATCH; }
    static T* get(const VARIANT& v) { return static_cast<T*>(v.pdispVal); }
};
template <>
struct InArg<VARIANT> {
    static bool accepts(VARTYPE) { return true; }
    static VARIANT get(const VARIANT& v) { return v; }
};

// Moves a retval into the result, whose kind the caller preset from the description.  Only
// the types below have a store(), which is what makes a pointer to them a retval.
template <typename T>
struct OutArg {};

template <>
struct OutArg<int32_t> {
    static void store(int32_t value, VARIANT& result) {
        result.vt = VT_I4;
        result.lVal = value;
    }
};
template <>
struct OutArg<int16_t> {
    static void store(int16_t value, VARIANT& result) {
        if (result.vt != VT_BOOL) {
            result.vt = VT_I2;
        }
        result.iVal = value;
    }
};
template <>
struct OutArg<BSTR> {
    static void store(BSTR value, VARIANT& result) {
        result.vt = VT_BSTR;
        result.bstrVal = value;
    }
};
template <>
struct OutArg<IDispatch*> {
    static void store(IDispatch* value, VARIANT& result) {
        result.vt = VT_DISPATCH;
        result.pdispVal = value;
    }
};
template <typename T>
struct OutArg<T*> {
    static_assert(std::is_base_of_v<IDispatch, T>, "interface retvals are dual interfaces");
    static void store(T* value, VARIANT& result) {
        result.vt = VT_DISPATCH;
        result.pdispVal = value;
    }
};
template <>
struct OutArg<VARIANT> {
    static void store(const VARIANT& value, VARIANT& result) { result = value; }
};

template <typename T, typename = void>
struct IsOutArg : std::false_type {};
template <typename T>
struct IsOutArg<T*, std::void_t<decltype(OutArg<T>::store)>> : std::true_type {};

template <typename... Args>
constexpr bool lastIsOut() {
    if constexpr (sizeof...(Args) == 0) {
        return false;
    } else {
        return IsOutArg<std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>>::value;
    }
}

template <typename Object, typename... Args>
struct MemberCall {
    using Types = std::tuple<Args...>;
    static constexpr bool hasRetval = lastIsOut<Args...>();
    static constexpr std::size_t inCount = sizeof...(Args) - (hasRetval ? 1 : 0);

    template <typename Method, std::size_t... I>
    static HRESULT call(Method method, void* object, VARIANT* args, VARIANT* result,
                        std::index_sequence<I...>) {
        static_assert((!IsOutArg<std::tuple_element_t<I, Types>>::value && ...),
                      "only the last parameter can be the retval");
        if (!(InArg<std::tuple_element_t<I, Types>>::accepts(args[I].vt) && ...)) {
            return DISP_E_TYPEMISMATCH;  // the description disagrees with the signature
        }
        auto* self = static_cast<Object*>(object);
        if constexpr (hasRetval) {
            using R = std::remove_pointer_t<std::tuple_element_t<inCount, Types>>;
            R value{};
            const HRESULT hr =
                (self->*method)(InArg<std::tuple_element_t<I, Types>>::get(args[I])..., &value);
            OutArg<R>::store(value, *result);
            return hr;
        } else {
            (void)result;
            return (self->*method)(InArg<std::tuple_element_t<I, Types>>::get(args[I])...);
        }
    }
};

template <typename Method>
struct MemberTraits;
template <typename Object, typename... Args>
struct MemberTraits<HRESULT (Object::*)(Args...)> : MemberCall<Object, Args...> {};
template <typename Object, typename... Args>
struct MemberTraits<HRESULT (Object::*)(Args...) noexcept> : MemberCall<Object, Args...> {};

template <auto Method>
HRESULT invokeMember(void* object, VARIANT* args, unsigned int count, VARIANT* result) {
    using Traits = MemberTraits<decltype(Method)>;
    if (object == nullptr || result == nullptr || (count > 0 && args == nullptr)) {
        return E_POINTER;
    }
    if (count != Traits::inCount) {
        return DISP_E_BADPARAMCOUNT;
    }
    return Traits::call(Method, object, args, result, std::make_index_sequence<Traits::inCount>{});
}

}  // namespace detail

// The invoker of `Method`, a member function of the interface returning HRESULT.
template <auto Method>
inline constexpr MemberInvoker invoker = &detail::invokeMember<Method>;

}  // namespace notar2::com
