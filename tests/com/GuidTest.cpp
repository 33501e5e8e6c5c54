/*
 * Checks the text form of GUIDs in both directions and their use as map keys. Formatting is pinned
 * against well-known interface ids, then a sample goes to text and back, so the two functions are
 * held to each other. Parsing has to take hex digits of either case, while formatting writes
 * capitals. Malformed text must be refused with the output left as it was.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "notar2/com/Guid.h"

namespace notar2::com {
namespace {

TEST(ComGuidTest, FormatsAndParsesTheRegistryForm) {
    EXPECT_EQ(formatGuid(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(formatGuid(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
    EXPECT_EQ(formatGuid(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(formatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");

    // All sixteen bytes differ, so two swapped bytes or fields would show in the text. The first
    // two array bytes form the fourth group, 9C0D, and the other six the last one.
    const GUID sample = {
        0x12AB34CD, 0x5E6F, 0x7A8B, {0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D}};
    const std::string text = formatGuid(sample);
    EXPECT_EQ(text, "{12AB34CD-5E6F-7A8B-9C0D-1E2F3A4B5C6D}");
    GUID parsed{};
    ASSERT_TRUE(parseGuid(text, parsed));
    EXPECT_EQ(parsed, sample);
    EXPECT_EQ(formatGuid(parsed), text);
}

TEST(ComGuidTest, ParsesHexDigitsOfEitherCase) {
    GUID lower{};
    GUID mixed{};
    ASSERT_TRUE(parseGuid("{00020400-0000-0000-c000-000000000046}", lower));
    ASSERT_TRUE(parseGuid("{aBcDeF01-abCD-EFab-cDeF-0123456789aB}", mixed));
    EXPECT_EQ(lower, IID_IDispatch);
    EXPECT_EQ(formatGuid(mixed), "{ABCDEF01-ABCD-EFAB-CDEF-0123456789AB}");
}

TEST(ComGuidTest, RefusesMalformedText) {
    const char* const kCases[] = {
        "",
        "00020400-0000-0000-C000-000000000046",     // no braces
        "{00020400-0000-0000-C000-000000000046",    // no closing brace
        "00020400-0000-0000-C000-000000000046}",    // no opening brace
        "(00020400-0000-0000-C000-000000000046)",   // other brackets
        "{0002040-0000-0000-C000-000000000046}",    // first group short
        "{000204000-000-0000-C000-000000000046}",   // dash misplaced
        "{00020400-0000-0000-C000-0000000000461}",  // last group long
        "{00020400-0000-0000-C000-00000000004}",    // last group short
        "{00020400-0000-0000-C000_000000000046}",   // other separator
        "{00020400-0000-0000-C000-00000000004G}",   // not hex
        "{0x020400-0000-0000-C000-000000000046}",   // prefix inside a group
        "{00020400-+000-0000-C000-000000000046}",   // sign inside a group
        " {00020400-0000-0000-C000-000000000046}",  // leading blank
        "{00020400-0000-0000-C000-000000000046} ",  // trailing blank
        "{00020400-0000-0000-C000-000000000046}x",  // trailing text
    };
    for (const char* text : kCases) {
        // Starts from a known id, so a parser that stores groups while reading and fails later is
        // caught by the comparison below.
        GUID guid = IID_IUnknown;
        EXPECT_FALSE(parseGuid(text, guid)) << text;
        EXPECT_EQ(guid, IID_IUnknown) << "changed by " << text;
    }
}

TEST(ComGuidTest, KeysAnOrderedMap) {
    // Listed out of order, so begin() shows the sorting: the first field is 0 for IID_IUnknown, 1
    // for IID_IClassFactory and 0x20400 for IID_IDispatch.
    const std::map<GUID, int> byId = {
        {IID_IDispatch, 3}, {IID_IUnknown, 1}, {IID_IClassFactory, 2}};
    EXPECT_EQ(byId.size(), 3u);
    EXPECT_EQ(byId.at(IID_IDispatch), 3);
    EXPECT_EQ(byId.begin()->first, IID_IUnknown);
    EXPECT_NE(IID_IUnknown, IID_IClassFactory);
    // std::map needs a strict order; a key that were less than itself could not be found again.
    EXPECT_FALSE(IID_IUnknown < IID_IUnknown);
}

}  // namespace
}  // namespace notar2::com
