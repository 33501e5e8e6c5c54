/*
 * Tests a registry that is kept on disk, with a folder for each key and a .values file for the
 * values of a key. The tests go through the public calls and, where the layout matters, look at or
 * damage the files directly. They fix how values and keys are stored, listed and deleted, how case
 * is treated, and that no key name can lead outside the registry folder. Damaged files must give
 * errors and stay unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "notar2/com/Registry.h"

namespace notar2::com {
namespace {

namespace fs = std::filesystem;

// Every file and folder below `folder`, as paths relative to it.
std::vector<std::string> treeBelow(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        entries.push_back(fs::relative(entry.path(), folder).string());
    }
    return entries;
}

TEST(ComRegistryTest, StoresDefaultAndNamedValues) {
    notar2::test::ScratchDir scratch;
    ASSERT_EQ(RegSetValue("Progid\\CLSID", "", "{X}"), S_OK);
    // These characters have a meaning in the values file: = splits name from value, a line break
    // ends the entry and % starts an escape. They have to come back unchanged, in the value here
    // and in the name below.
    ASSERT_EQ(RegSetValue("Progid\\CLSID", "Name", "a=b%c\nd\re"), S_OK);
    ASSERT_EQ(RegSetValue("Progid\\CLSID", "we=ird\n%", "v"), S_OK);
    EXPECT_EQ(RegQueryValue("Progid\\CLSID", ""), "{X}");
    EXPECT_EQ(RegQueryValue("Progid\\CLSID", "Name"), "a=b%c\nd\re");
    EXPECT_EQ(RegQueryValue("Progid\\CLSID", "we=ird\n%"), "v");
    EXPECT_EQ(RegQueryValue("Progid\\CLSID", "Missing"), std::nullopt);
    EXPECT_EQ(RegQueryValue("Progid\\Missing", ""), std::nullopt);

    ASSERT_EQ(RegSetValue("Progid\\CLSID", "Name", "changed"), S_OK);
    EXPECT_EQ(RegQueryValue("Progid\\CLSID", "Name"), "changed");
    EXPECT_EQ(RegDeleteValue("Progid\\CLSID", "Name"), S_OK);
    EXPECT_EQ(RegQueryValue("Progid\\CLSID", "Name"), std::nullopt);
    // Deleting one value rewrites the file they share, so the default value has to survive.
    EXPECT_EQ(RegQueryValue("Progid\\CLSID", ""), "{X}");
    // Deleting a value that is already gone counts as success.
    EXPECT_EQ(RegDeleteValue("Progid\\CLSID", "Name"), S_OK);

    // The mask covers the bits for owner, group and others, so the folder must be open to its
    // owner alone.
    EXPECT_EQ(fs::status(scratch.path() / "registry").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

TEST(ComRegistryTest, CreatesEnumeratesAndDeletesKeys) {
    notar2::test::ScratchDir scratch;
    EXPECT_FALSE(RegKeyExists("A"));
    EXPECT_TRUE(RegEnumKeys("").empty());
    ASSERT_EQ(RegCreateKey("A\\B\\C"), S_OK);
    // Creating an existing key succeeds and changes nothing, so callers need not check first.
    ASSERT_EQ(RegCreateKey("A\\B\\C"), S_OK);
    ASSERT_EQ(RegCreateKey("A\\Z"), S_OK);
    ASSERT_EQ(RegSetValue("A\\B", "v", "1"), S_OK);
    EXPECT_TRUE(RegKeyExists("A\\B\\C"));
    EXPECT_EQ(RegEnumKeys(""), std::vector<std::string>{"A"});
    EXPECT_EQ(RegEnumKeys("A"), (std::vector<std::string>{"B", "Z"}));
    EXPECT_EQ(RegEnumKeys("A\\B"), std::vector<std::string>{"C"});
    EXPECT_TRUE(RegEnumKeys("A\\B\\C").empty());

    // RegDeleteKey takes a key without subkeys only. Here C is in the way; once it is gone, B can
    // be deleted even though it still holds the value v.
    EXPECT_EQ(RegDeleteKey("A\\B"), E_ACCESSDENIED);
    EXPECT_TRUE(RegKeyExists("A\\B\\C"));
    EXPECT_EQ(RegDeleteKey("A\\B\\C"), S_OK);
    EXPECT_FALSE(RegKeyExists("A\\B\\C"));
    EXPECT_EQ(RegDeleteKey("A\\B"), S_OK);
    // A missing key is no error here either.
    EXPECT_EQ(RegDeleteKey("A\\B"), S_OK);
    ASSERT_EQ(RegCreateKey("A\\B\\C\\D"), S_OK);
    // RegDeleteTree has no such limit and takes A with everything below it.
    EXPECT_EQ(RegDeleteTree("A"), S_OK);
    EXPECT_FALSE(RegKeyExists("A"));
    EXPECT_TRUE(RegEnumKeys("").empty());
}

TEST(ComRegistryTest, KeyNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    notar2::test::ScratchDir scratch;
    ASSERT_EQ(RegSetValue("Notar2COM.Notar\\CLSID", "", "{X}"), S_OK);
    // Another spelling must reach the same key. A second folder beside the first would split its
    // values, and the listing below would show two names.
    ASSERT_EQ(RegSetValue("NOTAR2COM.NOTAR\\clsid", "Extra", "1"), S_OK);
    ASSERT_EQ(RegCreateKey("notar2com.notar\\CurVer"), S_OK);
    EXPECT_EQ(RegEnumKeys(""), std::vector<std::string>{"Notar2COM.Notar"});
    EXPECT_EQ(RegEnumKeys("notar2com.NOTAR"), (std::vector<std::string>{"CLSID", "CurVer"}));
    EXPECT_EQ(RegQueryValue("nOTAR2com.nOTAR\\Clsid", ""), "{X}");
    EXPECT_EQ(RegQueryValue("Notar2COM.Notar\\CLSID", "Extra"), "1");
    EXPECT_TRUE(RegKeyExists("NOTAR2COM.NOTAR\\CURVER"));
    // Only ASCII letters fold: other characters must match as they are.
    EXPECT_FALSE(RegKeyExists("Notar2COM_Notar"));
    // The two letters are the capital and the small form of one character in UTF-8. They differ in
    // their last byte, and since no byte outside ASCII folds, they stay two names.
    ASSERT_EQ(RegCreateKey("\xC3\x84"), S_OK);
    EXPECT_FALSE(RegKeyExists("\xC3\xA4"));

    ASSERT_EQ(RegDeleteTree("NOTAR2COM.notar"), S_OK);
    EXPECT_EQ(RegEnumKeys(""), std::vector<std::string>{"\xC3\x84"});
}

TEST(ComRegistryTest, RefusesMalformedPaths) {
    notar2::test::ScratchDir scratch;
    // An empty path, a separator at the start, at the end and doubled, and a name of 300
    // characters. The empty path is refused here although RegEnumKeys accepts it as the root.
    for (const std::string& path :
         std::vector<std::string>{"", "\\A", "A\\", "A\\\\B", std::string(300, 'k')}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RegCreateKey(path), E_INVALIDARG);
        EXPECT_TRUE(FAILED(RegSetValue(path, "v", "1")));
        EXPECT_FALSE(RegKeyExists(path));
        EXPECT_EQ(RegDeleteKey(path), E_INVALIDARG);
        EXPECT_EQ(RegDeleteTree(path), E_INVALIDARG);
    }
}

TEST(ComRegistryTest, HostileKeyNamesStayInsideTheRoot) {
    notar2::test::ScratchDir scratch;
    // Names that mean something to the file system or to the storage itself, such as the parent
    // folder and the values file. "%2E%2E" is an ordinary name that looks like the escaped form of
    // "..", so the percent sign has to be escaped too or the two keys would fall together.
    const std::vector<std::string> names = {"..",   ".",      ".hidden", ".values",  "a/b",
                                            "/etc", "%2E%2E", "x\x01y",  "\xC3\xBC", "a b"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(RegSetValue("Top\\" + name, "v", name), S_OK);
        EXPECT_EQ(RegQueryValue("Top\\" + name, "v"), name);
    }
    auto sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Listing has to turn the folder names back into the original key names, in byte order, with
    // none lost or merged.
    EXPECT_EQ(RegEnumKeys("Top"), sorted);
    // The backslash separates keys, so this is a key x below two keys that are both named "..",
    // and nothing is resolved upwards.
    ASSERT_EQ(RegSetValue("..\\..\\x", "v", "1"), S_OK);
    ASSERT_EQ(RegSetValue("..\\..\\..\\..\\..\\..\\tmp", "v", "1"), S_OK);
    ASSERT_EQ(RegSetValue("a/b\\../../../y", "v", "1"), S_OK);
    EXPECT_EQ(RegQueryValue("..\\..\\x", "v"), "1");

    // Everything lives in the registry folder, one folder per key below the root.
    for (const auto& entry : treeBelow(scratch.path())) {
        EXPECT_EQ(entry.rfind("registry", 0), 0u) << entry;
    }
    for (const auto& entry : treeBelow(scratch.path() / "registry")) {
        // Goes through every part of a path: none may be a dot name or start with a dot, apart
        // from the values file itself.
        for (const auto& part : fs::path(entry)) {
            EXPECT_TRUE(part != ".." && part != "." &&
                        (part.string()[0] != '.' || part == ".values"))
                << entry;
        }
    }
    EXPECT_FALSE(fs::exists(scratch.path().parent_path() / "x"));
    // Deletes the key named ".." below Top. If the name were taken as the parent folder, the keys
    // checked next would be gone as well.
    EXPECT_EQ(RegDeleteTree("Top\\.."), S_OK);
    EXPECT_TRUE(RegKeyExists("Top\\."));
    EXPECT_TRUE(RegKeyExists("..\\..\\x"));
}

TEST(ComRegistryTest, CorruptValuesFilesGiveErrors) {
    // In order: a line without =, a last line without its line break, an escape with a digit that
    // is not hex, an escape cut short, and the same name twice.
    const std::vector<std::string> corrupt = {"no-equals-sign\n", "cut=short", "bad=%G1\n",
                                              "bad=%4\n", "twice=1\ntwice=2\n"};
    for (const auto& content : corrupt) {
        SCOPED_TRACE(content);
        notar2::test::ScratchDir scratch;
        ASSERT_EQ(RegCreateKey("Key\\Sub"), S_OK);
        scratch.write("registry/Key/.values", content);
        std::string value;
        // Four of the files do not hold this name at all, yet the answer is an error and not a
        // missing value: a file counts as a whole or not at all.
        EXPECT_EQ(RegGetValue("Key", "twice", value), REGDB_E_INVALIDVALUE);
        // The optional form cannot tell a damaged file from a missing value; callers who need to
        // know use RegGetValue.
        EXPECT_EQ(RegQueryValue("Key", "twice"), std::nullopt);
        // Writing has to fail too. Starting over with an empty file would lose the entries that
        // could still be rescued by hand.
        EXPECT_TRUE(FAILED(RegSetValue("Key", "v", "1")));
        EXPECT_TRUE(FAILED(RegDeleteValue("Key", "twice")));
        // Subkeys are folders and do not depend on the values file, so they can still be listed.
        EXPECT_EQ(RegEnumKeys("Key"), std::vector<std::string>{"Sub"});
        EXPECT_EQ(scratch.read("registry/Key/.values"), content);
    }
    notar2::test::ScratchDir scratch;
    ASSERT_EQ(RegCreateKey("Key\\.values"), S_OK);
    // Puts a folder where the values file belongs. The key named ".values" made above lies under
    // an escaped folder name, so the two do not meet: reading values fails, while the listing
    // shows the key once.
    fs::create_directories(scratch.path() / "registry/Key/.values");
    std::string value;
    EXPECT_EQ(RegGetValue("Key", "", value), REGDB_E_INVALIDVALUE);
    EXPECT_EQ(RegEnumKeys("Key"), std::vector<std::string>{".values"});
}

TEST(ComRegistryTest, FileWhereAKeyShouldBeIsAnError) {
    notar2::test::ScratchDir scratch;
    ASSERT_EQ(RegCreateKey("Key"), S_OK);
    // A plain file stands where the folder of the key would go. It must not be replaced, taken for
    // a key or listed as one.
    scratch.write("registry/Key/Sub", "not a folder");
    EXPECT_EQ(RegCreateKey("Key\\Sub"), REGDB_E_WRITEREGDB);
    EXPECT_FALSE(RegKeyExists("Key\\Sub"));
    EXPECT_TRUE(RegEnumKeys("Key").empty());
}

}  // namespace
}  // namespace notar2::com
