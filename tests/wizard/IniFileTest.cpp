// The profile file's value rules and its order of sections and keys.
#include <gtest/gtest.h>

#include "settings/IniFile.h"

namespace notar2::wizard::test {
namespace {

// Checks how profile text is read into typed values and how written values are laid out as text
// again. Reads take a default, which is returned when the section or key is missing or the value
// is not a number. Flags follow the integer rule: nonzero is true.
TEST(WizardIniFileTest, ReadsIntegersAndFlagsByTheProfileRules) {
    struct Case {
        const char* value;  // nullptr: the key is missing
        int integer;        // read with the default 42
        bool flag;          // read with the default true
    };
    // Hexadecimal fills 32 bits, so 0xFFFFFFFF wraps to -1, while 0x100000000 is too large and
    // gives the default. The lowest int is written as a subtraction because 2147483648 does not
    // fit an int literal.
    const Case cases[] = {
        {"0", 0, false},
        {"1", 1, true},
        {"2", 2, true},
        {"-3", -3, true},
        {" 17 ", 17, true},
        {"0x1F", 31, true},
        {"0X10", 16, true},
        {"0x0", 0, false},
        {"0xFFFFFFFF", -1, true},
        {"yes", 42, true},
        {"", 42, true},
        {"0x", 42, true},
        {"12abc", 42, true},
        {"1.5", 42, true},
        {"99999999999", 42, true},
        {"0x100000000", 42, true},
        {"-2147483648", -2147483647 - 1, true},
        {nullptr, 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(missing)");
        const QString text = c.value != nullptr
                                 ? QStringLiteral("[Main]\nKey=") + QLatin1String(c.value) + "\n"
                                 : QStringLiteral("[Main]\n");
        const IniFile file = IniFile::parse(text);
        EXPECT_EQ(file.readInteger("Main", "Key", 42), c.integer);
        EXPECT_EQ(file.readBool("Main", "Key", true), c.flag);
    }
}

TEST(WizardIniFileTest, FindsSectionsAndKeysWithoutRegardToCase) {
    // Carriage returns and the blanks around names and values are dropped, but the blank inside "a
    // b" stays. Both sections have a Name, so a lookup must not cross sections.
    const IniFile file = IniFile::parse(
        "; a comment\r\n[main]\r\nshowwelcomescreen = 0\r\nName = a b \r\n[Other]\r\nName=c\r\n");
    EXPECT_FALSE(file.readBool("Main", "ShowWelcomeScreen", true));
    EXPECT_EQ(file.readString("MAIN", "name", "x"), QStringLiteral("a b"));
    EXPECT_EQ(file.readString("Other", "Name", "x"), QStringLiteral("c"));
    EXPECT_EQ(file.readString("Missing", "Name", "x"), QStringLiteral("x"));
}

TEST(WizardIniFileTest, WritesKeysToTheEndOfTheirSectionInWritingOrder) {
    IniFile file;
    file.writeBool("Main", "First", true);
    file.writeInteger("Advanced", "Type", 2);
    // Last is written after Advanced exists, yet it must land in Main, ahead of the blank line
    // that separates the sections.
    file.writeString("Main", "Last", "/tmp/a b.xml");
    file.writeInteger("Main", "First", 0);  // an existing key keeps its place
    EXPECT_EQ(file.text(), QStringLiteral("[Main]\nFirst=0\nLast=/tmp/a b.xml\n\n"
                                          "[Advanced]\nType=2\n"));
    // Parsing the written text and writing it again must change nothing.
    EXPECT_EQ(IniFile::parse(file.text()).text(), file.text());
}

}  // namespace
}  // namespace notar2::wizard::test
