/*
 * Checks TypeInfo, the object that answers name lookups and documentation queries from an
 * interface description, on its own and as held by Counter objects. The first tests create one
 * from the counter library and query it directly. The last two follow reference counts, using the
 * numbers AddRef and Release return and the flags that Counter's destructor sets. Those counts are
 * exact, so an extra ComPtr copy or a changed order of releases in these tests alters the expected
 * numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DispatchTestCounter.h"
#include "notar2/com/ComPtr.h"
#include "notar2/com/TypeInfo.h"

namespace notar2::com {
namespace {

using test::Counter;

// Finds the interface by IID in the library and returns the sole reference. A failed create is
// reported here but does not stop the caller, which then holds a null pointer.
ComPtr<TypeInfo> counterTypeInfo() {
    ComPtr<TypeInfo> typeInfo;
    EXPECT_EQ(TypeInfo::create(test::kCounterLibrary, test::IID_ICounter, typeInfo.put()), S_OK);
    return typeInfo;
}

TEST(ComTypeInfoTest, ResolvesNamesIgnoringCase) {
    // The first name is the member and the rest are its parameters, whose ids are their positions
    // in the description, not in the request: "scale", "OFFSET", "factor" gives kScale, 1, 0. One
    // unknown parameter fails the call but the others are still filled in, while an unknown member
    // leaves every id unknown. "total" is not found because it is the retval.
    const struct {
        std::vector<const char16_t*> names;
        HRESULT expected;
        std::vector<DISPID> ids;
    } cases[] = {
        {{u"value"}, S_OK, {DISPID_VALUE}},
        {{u"VaLuE", u"NEWVALUE"}, S_OK, {DISPID_VALUE, 0}},
        {{u"Limit"}, S_OK, {test::dispid::kLimit}},
        {{u"scale", u"OFFSET", u"factor"}, S_OK, {test::dispid::kScale, 1, 0}},
        {{u"Add", u"total"}, DISP_E_UNKNOWNNAME, {test::dispid::kAdd, DISPID_UNKNOWN}},
        {{u"Scale", u"bogus", u"factor"}, DISP_E_UNKNOWNNAME, {test::dispid::kScale, -1, 0}},
        {{u"Nothing"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{u"Nothing", u"factor"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
        {{u"Valu"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{u"Value\u00e9"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
    };
    const ComPtr<TypeInfo> typeInfo = counterTypeInfo();
    for (const auto& c : cases) {
        std::vector<OLECHAR*> names;
        for (const char16_t* name : c.names) {
            // GetIDsOfNames takes pointers to non-const characters, so the literals need the cast.
            names.push_back(const_cast<OLECHAR*>(name));
        }
        // Filled with a value no case expects, so an id the call left unwritten shows up as a
        // mismatch.
        std::vector<DISPID> ids(names.size(), 12345);
        EXPECT_EQ(typeInfo->GetIDsOfNames(names.data(), static_cast<unsigned int>(names.size()),
                                          ids.data()),
                  c.expected)
            << utf8FromBstr(names[0]);
        EXPECT_EQ(ids, c.ids) << utf8FromBstr(names[0]);
    }
    DISPID id = 0;
    EXPECT_EQ(typeInfo->GetIDsOfNames(nullptr, 1, &id), E_INVALIDARG);
}

TEST(ComTypeInfoTest, DocumentsMembersAndTheInterface) {
    const ComPtr<TypeInfo> typeInfo = counterTypeInfo();
    Bstr name;
    Bstr help;
    ASSERT_EQ(typeInfo->GetDocumentation(test::dispid::kAdd, name.put(), help.put()), S_OK);
    EXPECT_EQ(name.toUtf8(), "Add");
    EXPECT_EQ(help.toUtf8(), "Adds and returns the new count");
    // DISPID_UNKNOWN asks about the interface itself, and a null help pointer means that text is
    // not wanted.
    ASSERT_EQ(typeInfo->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr), S_OK);
    EXPECT_EQ(name.toUtf8(), "ICounter");
    EXPECT_EQ(typeInfo->GetDocumentation(77, name.put(), help.put()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_TRUE(typeInfo->description().dual);
}

TEST(ComTypeInfoTest, IsFoundInItsLibraryOnly) {
    ComPtr<TypeInfo> typeInfo;
    // ICounter derives from IDispatch, but the library lists just ICounter, and the lookup goes by
    // that list.
    EXPECT_EQ(TypeInfo::create(test::kCounterLibrary, IID_IDispatch, typeInfo.put()),
              TYPE_E_ELEMENTNOTFOUND);
    EXPECT_FALSE(typeInfo);
    EXPECT_EQ(TypeInfo::create(test::kCounterInterface, nullptr), E_POINTER);
}

TEST(ComTypeInfoTest, CountsReferences) {
    bool destroyed = false;
    ComPtr<Counter> counter;
    // The new object already has a count of one; attach takes that reference over without adding
    // another.
    counter.attach(new Counter(&destroyed));

    unsigned int count = 0;
    EXPECT_EQ(counter->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* raw = nullptr;
    // One type info means index 0 is the sole valid index; a refused call leaves the out pointer
    // null.
    EXPECT_EQ(counter->GetTypeInfo(1, 0, &raw), DISP_E_BADINDEX);
    EXPECT_EQ(raw, nullptr);
    ASSERT_EQ(counter->GetTypeInfo(0, 0, &raw), S_OK);
    ComPtr<ITypeInfo> typeInfo;
    typeInfo.attach(raw);
    // The counter holds one reference and we hold the other.
    EXPECT_EQ(typeInfo->AddRef(), 3u);
    EXPECT_EQ(typeInfo->Release(), 2u);

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(typeInfo.queryInterface(IID_IUnknown, unknown), S_OK);
    // COM identity: asking for IUnknown must lead back to the same object.
    EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(raw));
    unknown = nullptr;
    EXPECT_EQ(typeInfo.queryInterface(IID_IDispatch, unknown), E_NOINTERFACE);

    // The TypeInfo outlives the object, then goes with our last reference.
    counter = nullptr;
    // Goes first: the counter's death has dropped its reference from two to one, so the next
    // AddRef reports 2.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(typeInfo->AddRef(), 2u);
    EXPECT_EQ(typeInfo->Release(), 1u);
    // detach gives up the pointer, so the ComPtr does not release a second time an object that is
    // already gone.
    EXPECT_EQ(typeInfo.detach()->Release(), 0u);
}

TEST(ComTypeInfoTest, IsSharedBetweenObjects) {
    ComPtr<TypeInfo> shared = counterTypeInfo();
    bool firstGone = false;
    bool secondGone = false;
    ComPtr<Counter> first;
    first.attach(new Counter(shared, &firstGone));
    ComPtr<Counter> second;
    second.attach(new Counter(shared, &secondGone));
    // One reference here and one in each counter make 3, so AddRef reports 4; the Release after it
    // restores 3.
    EXPECT_EQ(shared->AddRef(), 4u);
    shared->Release();

    ComPtr<ITypeInfo> fromSecond;
    ASSERT_EQ(second->GetTypeInfo(0, 0, fromSecond.put()), S_OK);
    EXPECT_EQ(static_cast<ITypeInfo*>(shared.get()), fromSecond.get());
    first = nullptr;
    second = nullptr;
    EXPECT_TRUE(firstGone && secondGone);
    // Must be dropped before the count is read, or AddRef would report 3 instead of 2.
    fromSecond = nullptr;
    EXPECT_EQ(shared->AddRef(), 2u);
    shared->Release();
}

}  // namespace
}  // namespace notar2::com
