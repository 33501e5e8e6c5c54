/*
 * Checks the rules that validate applies to type library descriptions, from single members up to
 * whole libraries. The counter library is the known good case; the refusal tests copy parts of it,
 * break one rule per case and expect E_INVALIDARG with a problem text. For members,
 * TypeInfo::create must refuse the same input, so a bad table cannot become a live object. The
 * last test covers a Counter that was built without any TypeInfo.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

#include "DispatchTestCounter.h"
#include "notar2/com/TypeInfo.h"
#include "notar2/com/TypeLib.h"

namespace notar2::com {
namespace {

using test::kCounterMembers;

// Positions in the table, not DISPIDs: Add sits at index 6 but has DISPID 3. Inserting an entry
// earlier in kCounterMembers shifts them.
constexpr std::size_t kAdd = 6;  // indexes into kCounterMembers
constexpr std::size_t kReset = 7;
constexpr std::size_t kPutValue = 1;
constexpr std::size_t kGetValue = 0;

constexpr ParamDescription kTwoIns[] = {{"a", VT_I4}, {"b", VT_I4}};
// The same parameters as Add in the wrong order, with the retval ahead of the argument.
constexpr ParamDescription kRetvalFirst[] = {{"total", VT_I4, ParamFlow::OutRetval},
                                             {"amount", VT_I4}};
constexpr ParamDescription kTwoRetvals[] = {{"a", VT_I4, ParamFlow::OutRetval},
                                            {"b", VT_I4, ParamFlow::OutRetval}};
constexpr ParamDescription kUnknownKind[] = {{"a", VT_UNKNOWN}};
// The names differ in case alone, and lookups ignore case, so a caller could not tell the two
// apart.
constexpr ParamDescription kSameNames[] = {{"amount", VT_I4}, {"AMOUNT", VT_I4}};
constexpr ParamDescription kNoName[] = {{"", VT_I4}};

// One way to break a valid table. The function gets the whole member array because some rules
// concern two entries at once, such as a DISPID used twice.
struct BadMember {
    const char* label;
    void (*spoil)(MemberDescription* members);
};

// Each entry should break the rule its label names and as little else as possible, or the refusal
// could come from a different check. "ADD" also shows that names are compared without regard to
// case.
const BadMember kBadMembers[] = {
    {"DISPID used twice", [](MemberDescription* m) { m[kReset].id = m[kAdd].id; }},
    {"name used for two DISPIDs", [](MemberDescription* m) { m[kReset].name = "ADD"; }},
    {"method sharing a property's DISPID",
     [](MemberDescription* m) {
         m[kReset].id = m[kGetValue].id;
         // The name changes along with the DISPID, so that one DISPID still has one name and what
         // remains wrong is a method beside a property's get and put.
         m[kReset].name = "Value";
     }},
    {"two gets of one property", [](MemberDescription* m) { m[kPutValue] = m[kGetValue]; }},
    {"reserved DISPID", [](MemberDescription* m) { m[kReset].id = DISPID_UNKNOWN; }},
    {"name no identifier", [](MemberDescription* m) { m[kReset].name = "2nd"; }},
    {"no name", [](MemberDescription* m) { m[kReset].name = nullptr; }},
    {"no invoker", [](MemberDescription* m) { m[kReset].invoke = nullptr; }},
    {"unknown kind", [](MemberDescription* m) { m[kReset].kind = static_cast<MemberKind>(8); }},
    {"put without a value", [](MemberDescription* m) { m[kPutValue].params = {}; }},
    {"put with two values", [](MemberDescription* m) { m[kPutValue].params = kTwoIns; }},
    {"put with a retval",
     [](MemberDescription* m) {
         m[kPutValue].params = m[kGetValue].params;
         // The return kind is set to match the borrowed retval; otherwise the mismatch between the
         // two would be a second reason to refuse.
         m[kPutValue].returns = VT_I4;
     }},
    {"get without a retval",
     [](MemberDescription* m) {
         m[kGetValue].params = {};
         // Cleared together with the parameters, since a return kind without a retval is a
         // separate case below.
         m[kGetValue].returns = VT_EMPTY;
     }},
    {"retval not last", [](MemberDescription* m) { m[kAdd].params = kRetvalFirst; }},
    {"two retvals", [](MemberDescription* m) { m[kAdd].params = kTwoRetvals; }},
    {"return kind not the retval's", [](MemberDescription* m) { m[kAdd].returns = VT_BSTR; }},
    {"return kind without retval", [](MemberDescription* m) { m[kReset].returns = VT_I4; }},
    {"unsupported parameter kind", [](MemberDescription* m) { m[kReset].params = kUnknownKind; }},
    {"parameter named twice", [](MemberDescription* m) { m[kReset].params = kSameNames; }},
    {"parameter without name", [](MemberDescription* m) { m[kReset].params = kNoName; }},
};

// The baseline for the refusal tests: they prove something because the unspoiled description
// passes.
TEST(ComTypeLibTest, AcceptsTheCounterLibrary) {
    std::string problem;
    EXPECT_EQ(validate(test::kCounterLibrary, &problem), S_OK) << problem;
    // Compares addresses, so the lookup must return the library's own entry and not a copy.
    EXPECT_EQ(findInterface(test::kCounterLibrary, test::IID_ICounter), &test::kCounterInterface);
    EXPECT_EQ(findInterface(test::kCounterLibrary, IID_IDispatch), nullptr);
    // Of amount and total, just amount is counted, as total is the retval.
    EXPECT_EQ(inParamCount(kCounterMembers[kAdd]), 1u);
}

TEST(ComTypeLibTest, RefusesMalformedMembers) {
    for (const BadMember& bad : kBadMembers) {
        // A fresh copy for each case, because the original is constexpr and the damage from one
        // case must not carry into the next.
        MemberDescription members[std::size(kCounterMembers)];
        std::copy(std::begin(kCounterMembers), std::end(kCounterMembers), members);
        bad.spoil(members);
        InterfaceDescription iface = test::kCounterInterface;
        // The copied interface still refers to the good table until its members are replaced here.
        iface.members = members;

        std::string problem;
        EXPECT_EQ(validate(iface, &problem), E_INVALIDARG) << bad.label;
        EXPECT_FALSE(problem.empty()) << bad.label;
        TypeInfo* typeInfo = nullptr;
        EXPECT_EQ(TypeInfo::create(iface, &typeInfo), E_INVALIDARG) << bad.label;
        // A refused create must hand out nothing, or the caller would own an object it does not
        // know about.
        EXPECT_EQ(typeInfo, nullptr);
    }
}

TEST(ComTypeLibTest, RefusesMalformedInterfacesAndLibraries) {
    const InterfaceDescription twice[] = {test::kCounterInterface, test::kCounterInterface};
    InterfaceDescription noIid[] = {test::kCounterInterface};
    // Changed before the table below is built, which takes these arrays as they are.
    noIid[0].iid = GUID_NULL;
    InterfaceDescription badName[] = {test::kCounterInterface};
    badName[0].name = "I Counter";

    const struct {
        const char* label;
        TypeLibDescription library;
    } cases[] = {
        {"interface listed twice", {"Lib", test::LIBID_CounterLib, 1, 0, "", twice}},
        {"interface without IID", {"Lib", test::LIBID_CounterLib, 1, 0, "", noIid}},
        {"interface name no identifier", {"Lib", test::LIBID_CounterLib, 1, 0, "", badName}},
        {"library without LIBID", {"Lib", GUID_NULL, 1, 0, "", test::kCounterInterfaces}},
        {"library without name", {"", test::LIBID_CounterLib, 1, 0, "", test::kCounterInterfaces}},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(validate(c.library, &problem), E_INVALIDARG) << c.label;
        EXPECT_FALSE(problem.empty()) << c.label;
    }
}

TEST(ComTypeLibTest, ObjectWithoutTypeInfoSaysSo) {
    test::Counter* broken = new test::Counter(ComPtr<TypeInfo>(), nullptr);
    // Starts at 5 so that a 0 afterwards proves the call wrote it.
    unsigned int count = 5;
    EXPECT_EQ(broken->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ComPtr<ITypeInfo> typeInfo;
    EXPECT_EQ(broken->GetTypeInfo(0, 0, typeInfo.put()), E_POINTER);
    // Reset takes no arguments, so this call is well formed and the E_POINTER comes from the
    // absent type info.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(broken->Invoke(test::dispid::kReset, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                             nullptr, nullptr),
              E_POINTER);
    // Gives back the reference from new; the protected destructor rules out a delete here.
    broken->Release();
}

}  // namespace
}  // namespace notar2::com
