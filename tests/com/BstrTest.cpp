/*
 * Checks BSTR allocation, length, reallocation and UTF-8 conversion through the C functions and
 * the Bstr wrapper. The expected values rest on one layout: a 32-bit byte count directly before
 * the characters and a terminator after them that is not counted. Most strings sit in Bstr
 * objects, while the reallocation test keeps a raw BSTR, because the call replaces the pointer,
 * and frees it itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "notar2/com/Bstr.h"

namespace notar2::com {
namespace {

// Reads the four bytes in front of the first character, so the pointer must be a real BSTR and not
// null; a plain u"" literal has no such prefix.
uint32_t prefixOf(BSTR s) {
    uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(s) - sizeof prefix, sizeof prefix);
    return prefix;
}

TEST(ComBstrTest, CountsCharactersAndBytes) {
    const OLECHAR withNuls[] = {u'a', 0, u'b', 0, 0};
    const struct {
        const char* name;
        Bstr string;
        unsigned int length;
    } kCases[] = {
        {"terminated", Bstr(SysAllocString(u"hello")), 5},
        {"empty", Bstr(SysAllocString(u"")), 0},
        {"embedded NULs", Bstr(SysAllocStringLen(withNuls, 4)), 4},
        {"stops at the first NUL", Bstr(SysAllocString(withNuls)), 1},
        {"zeroed", Bstr(SysAllocStringLen(nullptr, 3)), 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.string.get(), nullptr);
        EXPECT_EQ(SysStringLen(c.string.get()), c.length);
        EXPECT_EQ(SysStringByteLen(c.string.get()), 2 * c.length);
        // Reading memory directly checks the layout apart from the length functions: "hello" must
        // store 10, not 5.
        EXPECT_EQ(prefixOf(c.string.get()), 2 * c.length);
        EXPECT_EQ(c.string.get()[c.length], 0);
    }
    // Four units take in the NUL after 'b', which a copy stopping at terminators would lose. The
    // index follows the order of kCases.
    EXPECT_EQ(std::memcmp(kCases[2].string.get(), withNuls, 4 * sizeof(OLECHAR)), 0);
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(kCases[4].string.get()[i], 0);
    }
}

TEST(ComBstrTest, KeepsOddByteLengths) {
    Bstr bytes(SysAllocStringByteLen("abc", 3));
    ASSERT_NE(bytes.get(), nullptr);
    EXPECT_EQ(SysStringByteLen(bytes.get()), 3u);
    // Whole characters only: 3 bytes / 2 rounds down to 1.
    EXPECT_EQ(SysStringLen(bytes.get()), 1u);
    EXPECT_EQ(std::memcmp(bytes.get(), "abc", 4), 0);  // the bytes and a NUL after them
}

TEST(ComBstrTest, TreatsNullAsEmpty) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(utf8FromBstr(nullptr), "");
    SysFreeString(nullptr);
    // With no BSTR variable to update, the call reports failure as 0.
    EXPECT_EQ(SysReAllocString(nullptr, u"x"), 0);
}

TEST(ComBstrTest, ReallocatesFromItsOwnCharacters) {
    BSTR raw = SysAllocString(u"signature");
    // The source lies inside the string being replaced, so its characters must be copied before
    // the old block goes. Offset 3, length 4 of "signature" is "natu".
    ASSERT_NE(SysReAllocStringLen(&raw, raw + 3, 4), 0);
    EXPECT_EQ(utf8FromBstr(raw), "natu");
    ASSERT_NE(SysReAllocString(&raw, u"x"), 0);
    EXPECT_EQ(utf8FromBstr(raw), "x");
    SysFreeString(raw);
}

TEST(ComBstrTest, ConvertsUtf8BothWays) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } kCases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC",
         u"Gr\u00FC\u00DFe \u20AC"},
        {"clef \xF0\x9D\x84\x9E", u"clef \U0001D11E"},  // outside the basic plane
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& c : kCases) {
        Bstr s = Bstr::fromUtf8(c.utf8);
        ASSERT_NE(s.get(), nullptr) << c.utf8;
        // The explicit length counts UTF-16 units, so the clef case has 7: five characters and a
        // surrogate pair.
        EXPECT_EQ(std::u16string(s.get(), s.length()), c.utf16) << c.utf8;
        EXPECT_EQ(s.toUtf8(), c.utf8);
    }
    const OLECHAR withNul[] = {u'a', 0, u'b'};
    Bstr embedded(SysAllocStringLen(withNul, 3));
    EXPECT_EQ(embedded.toUtf8(), std::string("a\0b", 3));
}

// A sequence that starts validly but is cut off becomes one U+FFFD, as with E2 82. Where the
// second byte cannot follow the lead, every byte is replaced: ED A0 80 gives three.
TEST(ComBstrTest, ReplacesMalformedSequences) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } kCases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"cut off at the end", "a\xE2\x82", u"a\uFFFD"},
        {"cut off by ASCII",
         "\xF0\x9D"
         "a",
         u"\uFFFDa"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"never a lead byte", "\xFF", u"\uFFFD"},
    };
    for (const auto& c : kCases) {
        Bstr s = Bstr::fromUtf8(c.utf8);
        ASSERT_NE(s.get(), nullptr) << c.name;
        EXPECT_EQ(std::u16string(s.get(), s.length()), c.utf16) << c.name;
    }

    // Each surrogate lacks its partner, so each becomes U+FFFD, EF BF BD in UTF-8, and 'b'
    // survives between them.
    const OLECHAR unpaired[] = {u'a', 0xD800, u'b', 0xDC00};
    Bstr lone(SysAllocStringLen(unpaired, 4));
    EXPECT_EQ(lone.toUtf8(),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace notar2::com
