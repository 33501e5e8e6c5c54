/*
 * Exercises late-bound calls on a dual interface: names are turned into DISPIDs, and Invoke
 * checks, converts and places the arguments before it reaches the C++ member. Call builds the
 * DISPPARAMS from a short text notation, and describe turns the result back into it, so that cases
 * fit in tables. The tests cover calls by name, named arguments, failures and interface queries on
 * Counter. The last part extends ICounter with a new property and checks that callers of the old
 * interface still work.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "DispatchTestCounter.h"
#include "notar2/com/ComPtr.h"
#include "notar2/com/Variant.h"

namespace notar2::com {
namespace {

using test::Counter;

// Builds a VARIANT from "i:41" (VT_I4), "s:text" (VT_BSTR) or "b:1" (VT_BOOL).
Variant makeArg(const std::string& notation) {
    // Skips the letter and the colon, so the notation needs at least those two characters: "i:41"
    // leaves "41", and "s:" leaves an empty string.
    const std::string text = notation.substr(2);
    switch (notation[0]) {
        case 'i':
            return Variant(static_cast<int32_t>(std::stol(text)));
        case 'b':
            // Any text but "1" gives false.
            return Variant(text == "1");
        default:
            return Variant(Bstr::fromUtf8(text));
    }
}

// The same notation for a result; "" for VT_EMPTY.
std::string describe(const VARIANT& value) {
    switch (value.vt) {
        case VT_I4:
            return "i:" + std::to_string(value.lVal);
        case VT_BOOL:
            // VARIANT_TRUE is -1, so a true result reads "b:-1" although makeArg takes "b:1".
            return "b:" + std::to_string(value.boolVal);
        case VT_BSTR:
            return "s:" + utf8FromBstr(value.bstrVal);
        case VT_EMPTY:
            return "";
        default:
            return "vt:" + std::to_string(value.vt);
    }
}

// One late-bound call: arguments in declaration order, stored last first as Invoke wants.
class Call {
  public:
    // The arguments {"i:3", "i:2"} are stored as 2, 3, so rgvarg[0] is the last argument. The
    // argErr index in the tests counts in this stored order.
    explicit Call(const std::vector<std::string>& args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            args_.push_back(makeArg(*it));
        }
        raw_.reserve(args_.size());
        // A second pass, because raw_ takes bitwise copies of finished variants. For a string both
        // hold the same BSTR pointer, which args_ frees.
        for (Variant& arg : args_) {
            raw_.push_back(*arg.get());  // borrowed: args_ keeps ownership
        }
        // Points into raw_, which must not grow or move after this.
        params_ = {raw_.data(), nullptr, static_cast<unsigned int>(raw_.size()), 0};
    }

    // Names rgvarg[0..ids.size()) with `ids`.
    Call& named(std::vector<DISPID> ids) {
        // The ids are kept in the object because params_ stores just a pointer to them, and it has
        // to stay valid until invoke.
        named_ = std::move(ids);
        params_.rgdispidNamedArgs = named_.data();
        params_.cNamedArgs = static_cast<unsigned int>(named_.size());
        return *this;
    }

    HRESULT invoke(IDispatch& object, DISPID id, WORD flags) {
        // Set again before the call, so that 99 afterwards means Invoke did not report an
        // argument.
        argErr = 99;
        return object.Invoke(id, GUID_NULL, 0, flags, &params_, result.put(), nullptr, &argErr);
    }

    Variant result;
    unsigned int argErr = 99;

  private:
    std::vector<Variant> args_;
    std::vector<VARIANT> raw_;
    std::vector<DISPID> named_;
    DISPPARAMS params_{};
};

DISPID idOf(IDispatch& object, const char16_t* name) {
    OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
    // An unlikely id, so that a lookup which fails without writing one does not look like a real
    // member.
    DISPID id = 12345;
    EXPECT_EQ(object.GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << utf8FromBstr(names[0]);
    return id;
}

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;
// Script engines often cannot tell a method call from reading a property, so they send both flags
// and leave the choice to the object.
constexpr WORD kScript = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// One call on a fresh counter and what it must leave behind. The value is checked after failures
// as well, so a refused call must not have changed the counter.
struct CallCase {
    const char* label;
    const char16_t* name;
    WORD flags;
    std::vector<std::string> args;
    HRESULT expected;
    std::string result;   // on success
    int32_t valueAfter;   // the counter starts at 1
    unsigned int argErr;  // 99: untouched
};

// Scale multiplies by the first argument and adds the second: 1 * 3 + 2 = 5. With "s:3" and "b:1"
// the sum is 1 * 3 - 1 = 2, because true converts to -1. A bad last argument is reported as index
// 0 and a bad first one as 1, following the stored order. 70000 fails as a VT_I2, whose largest
// value is 32767.
const CallCase kCallCases[] = {
    {"get", u"value", kGet, {}, S_OK, "i:1", 1, 99},
    {"get as scripts send it", u"VALUE", kScript, {}, S_OK, "i:1", 1, 99},
    {"put", u"Value", kPut, {"i:7"}, S_OK, "", 7, 99},
    {"put converts", u"vAlUe", kPut, {"s:12"}, S_OK, "", 12, 99},
    {"put with no value", u"Value", kPut, {}, DISP_E_BADPARAMCOUNT, "", 1, 99},
    {"get with an argument", u"Value", kGet, {"i:2"}, DISP_E_BADPARAMCOUNT, "", 1, 99},
    {"get a string", u"name", kScript, {}, S_OK, "s:tally", 1, 99},
    {"get a flag", u"Enabled", kGet, {}, S_OK, "b:-1", 1, 99},
    {"method with retval", u"Add", kMethod, {"i:41"}, S_OK, "i:42", 42, 99},
    {"method as scripts send it", u"add", kScript, {"i:41"}, S_OK, "i:42", 42, 99},
    {"text converted to a number", u"ADD", kMethod, {"s:41"}, S_OK, "i:42", 42, 99},
    {"text that is no number", u"Add", kMethod, {"s:forty"}, DISP_E_TYPEMISMATCH, "", 1, 0},
    {"too few arguments", u"Add", kMethod, {}, DISP_E_BADPARAMCOUNT, "", 1, 99},
    {"too many arguments", u"Add", kMethod, {"i:1", "i:2"}, DISP_E_BADPARAMCOUNT, "", 1, 99},
    {"method without arguments", u"Reset", kMethod, {}, S_OK, "", 0, 99},
    {"method called as a get", u"Reset", kGet, {}, DISP_E_MEMBERNOTFOUND, "", 1, 99},
    {"read-only get", u"limit", kScript, {}, S_OK, "i:100", 1, 99},
    {"put on a read-only property", u"Limit", kPut, {"i:3"}, DISP_E_MEMBERNOTFOUND, "", 1, 99},
    {"property called as a method", u"Value", kMethod, {}, DISP_E_MEMBERNOTFOUND, "", 1, 99},
    {"two arguments", u"Scale", kMethod, {"i:3", "i:2"}, S_OK, "", 5, 99},
    {"two arguments converted", u"scale", kMethod, {"s:3", "b:1"}, S_OK, "", 2, 99},
    {"bad last argument", u"Scale", kMethod, {"i:3", "s:x"}, DISP_E_TYPEMISMATCH, "", 1, 0},
    {"bad first argument", u"Scale", kMethod, {"s:x", "i:2"}, DISP_E_TYPEMISMATCH, "", 1, 1},
    {"out of range for VT_I2", u"Scale", kMethod, {"i:1", "i:70000"}, DISP_E_OVERFLOW, "", 1, 0},
};

class ComDispatchCallTest : public testing::TestWithParam<CallCase> {};

TEST_P(ComDispatchCallTest, CallsByName) {
    const CallCase& c = GetParam();
    ComPtr<Counter> counter;
    // attach takes over the reference the new object starts with; adding another would keep it
    // from being destroyed.
    counter.attach(new Counter);
    Call call(c.args);
    // A property put must name its value DISPID_PROPERTYPUT. The case with no value is left
    // unnamed, since there would be a name without an argument.
    if (c.flags == kPut && !c.args.empty()) {
        call.named({DISPID_PROPERTYPUT});
    }
    const HRESULT hr = call.invoke(*counter, idOf(*counter, c.name), c.flags);
    EXPECT_EQ(hr, c.expected);
    // The result text in the table has a meaning for successful calls only.
    if (SUCCEEDED(c.expected)) {
        EXPECT_EQ(describe(*call.result.get()), c.result);
    }
    EXPECT_EQ(counter->value(), c.valueAfter);
    EXPECT_EQ(call.argErr, c.argErr);
}

// Test names may hold only letters, digits and underscores, so other characters become
// underscores: "read-only get" turns into read_only_get. Labels must still differ after that, or
// the framework rejects the duplicates.
INSTANTIATE_TEST_SUITE_P(ComDispatchCalls, ComDispatchCallTest, testing::ValuesIn(kCallCases),
                         [](const testing::TestParamInfo<CallCase>& param) {
                             std::string name;
                             for (const char* p = param.param.label; *p != 0; ++p) {
                                 // The cast keeps the argument in the range isalnum accepts, since
                                 // a plain char may be negative.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(ComDispatchTest, PutsThenGetsEachKind) {
    ComPtr<Counter> counter;
    counter.attach(new Counter);
    // Values are converted to the property's type on the way in, so what is read back can differ:
    // the number 0 becomes a false flag, and true stored in the integer Value reads as -1.
    const struct {
        const char16_t* name;
        const char* value;
        const char* got;
    } kinds[] = {
        {u"name", "s:renamed", "s:renamed"}, {u"ENABLED", "i:0", "b:0"}, {u"Value", "b:1", "i:-1"}};
    for (const auto& kind : kinds) {
        const DISPID id = idOf(*counter, kind.name);
        Call put({kind.value});
        put.named({DISPID_PROPERTYPUT});
        EXPECT_EQ(put.invoke(*counter, id, kPut), S_OK) << kind.value;
        Call get({});
        EXPECT_EQ(get.invoke(*counter, id, kScript), S_OK) << kind.value;
        EXPECT_EQ(describe(*get.result.get()), kind.got);
    }
    // Reads the object directly, so a put and a get that agree with each other but miss the real
    // fields would be noticed.
    EXPECT_EQ(counter->name(), "renamed");
    EXPECT_FALSE(counter->enabled());
}

TEST(ComDispatchTest, PassesTheMembersOwnFailure) {
    ComPtr<Counter> counter;
    counter.attach(new Counter);
    // With the counter disabled, Add itself fails. Invoke must hand on that E_FAIL unchanged and
    // leave the result empty.
    ASSERT_EQ(counter->put_Enabled(VARIANT_FALSE), S_OK);
    Call call({"i:1"});
    EXPECT_EQ(call.invoke(*counter, test::dispid::kAdd, kMethod), E_FAIL);
    EXPECT_EQ(call.result.type(), VT_EMPTY);
}

TEST(ComDispatchTest, TakesNamedArguments) {
    // In the first case rgvarg holds 3, 2 and the names 0, 1, so 3 becomes the factor and 2 the
    // offset: 1 * 3 + 2 = 5. In the second only the offset is named, and the remaining 3 takes the
    // first position. In the third the name 0 claims the factor, which the unnamed 3 also fills by
    // position. The last two repeat an id and use one that Scale does not have.
    const struct {
        std::vector<std::string> args;  // declaration order of the call, not of the method
        std::vector<DISPID> named;      // for the last arguments, last first
        HRESULT expected;
        int32_t valueAfter;
    } cases[] = {
        {{"i:2", "i:3"}, {0, 1}, S_OK, 5},               // offset:=2, factor:=3
        {{"i:3", "i:2"}, {1}, S_OK, 5},                  // 3, offset:=2
        {{"i:3", "i:2"}, {0}, DISP_E_PARAMNOTFOUND, 1},  // factor given twice
        {{"i:2", "i:3"}, {0, 0}, DISP_E_PARAMNOTFOUND, 1},
        {{"i:2", "i:3"}, {7, 1}, DISP_E_PARAMNOTFOUND, 1},
    };
    for (const auto& c : cases) {
        // A new counter for each case, because Scale changes the value the next one would start
        // from.
        ComPtr<Counter> counter;
        counter.attach(new Counter);
        Call call(c.args);
        call.named(c.named);
        EXPECT_EQ(call.invoke(*counter, test::dispid::kScale, kMethod), c.expected);
        EXPECT_EQ(counter->value(), c.valueAfter);
    }
}

TEST(ComDispatchTest, PutNeedsThePropertyPutName) {
    ComPtr<Counter> counter;
    counter.attach(new Counter);
    Call plain({"i:7"});
    // The argument count is right here; what is refused is the missing name, and below it a name
    // other than DISPID_PROPERTYPUT.
    EXPECT_EQ(plain.invoke(*counter, test::dispid::kValue, kPut), DISP_E_PARAMNOTFOUND);
    Call wrong({"i:7"});
    wrong.named({0});
    EXPECT_EQ(wrong.invoke(*counter, test::dispid::kValue, kPut), DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(counter->value(), 1);
}

TEST(ComDispatchTest, RefusesUnknownMembersAndInterfaces) {
    ComPtr<Counter> counter;
    counter.attach(new Counter);
    Call call({});
    EXPECT_EQ(call.invoke(*counter, 77, kScript), DISP_E_MEMBERNOTFOUND);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The interface argument of Invoke and GetIDsOfNames is reserved and must be GUID_NULL, so
    // even the object's own interface id is refused.
    EXPECT_EQ(counter->Invoke(test::dispid::kReset, test::IID_ICounter, 0, kMethod, &none, nullptr,
                              nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(counter->Invoke(test::dispid::kReset, GUID_NULL, 0, kMethod, &none, nullptr, nullptr,
                              nullptr),
              S_OK);  // no result wanted
    OLECHAR* names[] = {const_cast<OLECHAR*>(u"Add")};
    DISPID id = 0;
    EXPECT_EQ(counter->GetIDsOfNames(test::IID_ICounter, names, 1, 0, &id),
              DISP_E_UNKNOWNINTERFACE);
}

TEST(ComDispatchTest, OffersItsInterfaces) {
    // Passed to the counter, which sets it when destroyed. This shows at the end that the
    // references taken by the queries were given back.
    bool destroyed = false;
    ComPtr<Counter> counter;
    counter.attach(new Counter(&destroyed));
    for (const IID& iid : {IID_IUnknown, IID_IDispatch, test::IID_ICounter}) {
        ComPtr<IUnknown> other;
        EXPECT_EQ(counter.queryInterface(iid, other), S_OK);
        // The interfaces form a single line of inheritance, so they share one address. Comparing
        // as void* checks the address itself, without a pointer conversion.
        EXPECT_EQ(static_cast<void*>(other.get()), static_cast<void*>(counter.get()));
    }
    ComPtr<IUnknown> typeInfo;
    EXPECT_EQ(counter.queryInterface(IID_ITypeInfo, typeInfo), E_NOINTERFACE);
    counter = nullptr;
    EXPECT_TRUE(destroyed);
}

// A later interface that extends ICounter rather than changing it, as a server adds members
// to an interface it has published.
inline constexpr IID IID_ICounter2 = {
    0x6B1F3C2C, 0x41D7, 0x4E0B, {0x9A, 0x52, 0x1C, 0x7E, 0x30, 0x88, 0xD4, 0x11}};

// Deriving from ICounter keeps the old functions in their places in the function table and puts
// the new ones after them. Code compiled against ICounter can therefore use the same pointer.
class ICounter2 : public test::ICounter {
  public:
    virtual HRESULT get_Step(int32_t* step) = 0;
    virtual HRESULT put_Step(int32_t step) = 0;

  protected:
    // Not virtual, so it takes no place in the function table, and protected, so nobody can delete
    // an object through the interface instead of calling Release.
    ~ICounter2() = default;
};

// The get and the put share DISPID 7; the flags passed to Invoke choose between them.
constexpr MemberDescription kStepMembers[] = {
    {"Step", 7, MemberKind::PropertyGet, "", test::kI4Retval, VT_I4, invoker<&ICounter2::get_Step>},
    {"Step", 7, MemberKind::PropertyPut, "", test::kI4In, VT_EMPTY, invoker<&ICounter2::put_Step>},
};

// ICounter's members in their places, then the new ones.
constexpr std::size_t kCounter2Size = std::size(test::kCounterMembers) + std::size(kStepMembers);
// Joins the two tables at compile time, so ICounter's entries are not written out again and cannot
// drift from the originals.
constexpr std::array<MemberDescription, kCounter2Size> counter2Members() {
    std::array<MemberDescription, kCounter2Size> members{};
    std::size_t at = 0;
    // Table gives the two arrays, which have different lengths, one common type, so a single loop
    // can walk both.
    for (const auto& part : {Table<MemberDescription>(test::kCounterMembers),
                             Table<MemberDescription>(kStepMembers)}) {
        for (const MemberDescription& member : part) {
            members[at++] = member;
        }
    }
    return members;
}
// A named constant rather than a temporary, because kCounter2Interface below keeps a pointer to
// its elements.
constexpr auto kCounter2Members = counter2Members();
constexpr InterfaceDescription kCounter2Interface = {
    "ICounter2", IID_ICounter2, true, "", {kCounter2Members.data(), kCounter2Members.size()}};

// Implements the extended interface. The second template argument names the older interface that
// queries must also be answered for. Members the test does not call return E_NOTIMPL.
class Counter2 final : public DispatchImpl<ICounter2, test::IID_ICounter> {
  public:
    Counter2() : DispatchImpl(kCounter2Interface) {}

    HRESULT get_Value(int32_t* value) override { return get(value_, value); }
    HRESULT put_Value(int32_t value) override { return put(value_, value); }
    HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Add(int32_t amount, int32_t* total) override {
        // Unlike Counter, the amount is multiplied by the step, so the results below show whether
        // the new property took effect.
        value_ += amount * step_;
        return get(value_, total);
    }
    HRESULT Reset() override { return put(value_, 0); }
    HRESULT get_Limit(int32_t* limit) override { return get(100, limit); }
    HRESULT Scale(int32_t, int16_t) override { return E_NOTIMPL; }
    HRESULT get_Step(int32_t* step) override { return get(step_, step); }
    HRESULT put_Step(int32_t step) override { return put(step_, step); }

  private:
    // These two helpers carry the plain properties; Limit passes the constant 100 instead of a
    // field.
    static HRESULT get(int32_t held, int32_t* out) {
        *out = held;
        return S_OK;
    }
    static HRESULT put(int32_t& held, int32_t value) {
        held = value;
        return S_OK;
    }

    int32_t value_ = 1;
    // With a step of 1, Add behaves as it does in Counter until Step is set.
    int32_t step_ = 1;
};

TEST(ComDispatchTest, AnExtendedInterfaceAnswersForTheOneItExtends) {
    ComPtr<Counter2> counter;
    counter.attach(new Counter2);
    for (const IID& iid : {IID_IUnknown, IID_IDispatch, test::IID_ICounter, IID_ICounter2}) {
        ComPtr<IUnknown> other;
        EXPECT_EQ(counter.queryInterface(iid, other), S_OK);
        // The old and the new interface must be the same pointer, which is what lets an old caller
        // use the object unchanged.
        EXPECT_EQ(static_cast<void*>(other.get()), static_cast<void*>(counter.get()));
    }
    ComPtr<IUnknown> unrelated;
    EXPECT_EQ(counter.queryInterface(IID_ITypeInfo, unrelated), E_NOINTERFACE);

    // By name: the old members keep their DISPIDs, the new one follows them.
    EXPECT_EQ(idOf(*counter, u"value"), test::dispid::kValue);
    EXPECT_EQ(idOf(*counter, u"ADD"), test::dispid::kAdd);
    EXPECT_EQ(idOf(*counter, u"step"), 7);
    Call putStep({"i:5"});
    EXPECT_EQ(putStep.named({DISPID_PROPERTYPUT}).invoke(*counter, 7, kPut), S_OK);
    // The counter starts at 1 and the step is now 5, so adding 2 gives 1 + 2 * 5 = 11.
    Call add({"i:2"});
    EXPECT_EQ(add.invoke(*counter, test::dispid::kAdd, kMethod), S_OK);
    EXPECT_EQ(describe(*add.result.get()), "i:11");

    // Through the old function table, as a caller built before the extension calls it.
    ComPtr<test::ICounter> old;
    ASSERT_EQ(counter.queryInterface(test::IID_ICounter, old), S_OK);
    int32_t value = 0;
    EXPECT_EQ(old->get_Value(&value), S_OK);
    EXPECT_EQ(value, 11);
    // Calls straight through the table, without Invoke, and still reaches Counter2's Add with its
    // step: 11 + 1 * 5 = 16.
    EXPECT_EQ(old->Add(1, &value), S_OK);
    EXPECT_EQ(value, 16);
}

}  // namespace
}  // namespace notar2::com
