/*
 * Tests the registrar, which turns a script of nested keys into registry entries and can take them
 * out again. One script, modelled on a class registration, serves most tests; they apply it,
 * change the registry or the script, apply it again and compare. Together they fix how NoRemove
 * and ForceRemove act, how replacements and quotes are read, and that a malformed script has no
 * effect at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "notar2/com/Registrar.h"
#include "notar2/com/Registry.h"

namespace notar2::com {
namespace {

constexpr const char* kClsid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
// The key marked ForceRemove in the script, below the shared CLSID key marked NoRemove.
const std::string kClassKey = std::string("CLSID\\") + kClsid;

// NoRemove keeps CLSID on unregistering, as other classes live there too. ForceRemove deletes the
// class key with all it holds before writing it anew. The ProgID key has neither mark, so
// registering merges into it and unregistering deletes it.
constexpr const char* kScript = R"(
HKCR
{
    Notar2COM.Notar.1 = s 'Notar Class'
    {
        CLSID = s '{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}'
    }
    NoRemove CLSID
    {
        ForceRemove {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0} = s 'Notar Class'
        {
            ProgID = s 'Notar2COM.Notar.1'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

// The apostrophe is there on purpose: a replacement is put inside a quoted string and must not end
// that string.
const RegistrarReplacements kModule = {{"MODULE", "/opt/notar2/lib/it's.so"}};

// Every file and folder below the registry root, to compare before and after.
std::vector<std::string> registryTree(const notar2::test::ScratchDir& scratch) {
    std::vector<std::string> entries;
    const auto root = scratch.path() / "registry";
    // A registry that was never written has no folder yet, and iterating over a missing one would
    // throw.
    if (!std::filesystem::exists(root)) {
        return entries;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Files add their content to the path, so a changed value shows up as well as a new or
        // missing key.
        entries.push_back(entry.path().string() + "=" +
                          (entry.is_regular_file() ? scratch.read(entry.path().string()) : ""));
    }
    // Directory iteration has no fixed order; without sorting, two equal trees could compare as
    // different.
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(ComRegistrarTest, RegistersTheScript) {
    notar2::test::ScratchDir scratch;
    ASSERT_EQ(RegistrarRegister(kScript, kModule), S_OK);
    EXPECT_EQ(RegQueryValue("Notar2COM.Notar.1", ""), "Notar Class");
    EXPECT_EQ(RegQueryValue("Notar2COM.Notar.1\\CLSID", ""), kClsid);
    EXPECT_EQ(RegQueryValue(kClassKey, ""), "Notar Class");
    EXPECT_EQ(RegQueryValue(kClassKey + "\\ProgID", ""), "Notar2COM.Notar.1");
    EXPECT_EQ(RegQueryValue(kClassKey + "\\InprocServer32", ""), "/opt/notar2/lib/it's.so");
    EXPECT_EQ(RegQueryValue(kClassKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The script gives CLSID no value, so the key exists without a default one. That is not the
    // same as an empty string.
    EXPECT_EQ(RegQueryValue("CLSID", ""), std::nullopt);
}

TEST(ComRegistrarTest, RegisteringAgainMergesButForceRemoveReplaces) {
    notar2::test::ScratchDir scratch;
    ASSERT_EQ(RegistrarRegister(kScript, kModule), S_OK);
    // Adds a value to the unmarked key and more below CLSID, none of it from the script, to see
    // what a second registration keeps.
    ASSERT_EQ(RegSetValue("Notar2COM.Notar.1", "Extra", "kept"), S_OK);
    ASSERT_EQ(RegCreateKey("CLSID\\{Other}"), S_OK);
    ASSERT_EQ(RegSetValue(kClassKey, "Extra", "dropped"), S_OK);
    ASSERT_EQ(RegCreateKey(kClassKey + "\\Stale"), S_OK);

    ASSERT_EQ(RegistrarRegister(kScript, {{"MODULE", "/new.so"}}), S_OK);
    EXPECT_EQ(RegQueryValue("Notar2COM.Notar.1", "Extra"), "kept");
    EXPECT_TRUE(RegKeyExists("CLSID\\{Other}"));
    EXPECT_EQ(RegQueryValue(kClassKey, "Extra"), std::nullopt);
    EXPECT_FALSE(RegKeyExists(kClassKey + "\\Stale"));
    // The key was rebuilt from the second run, so it has the new path, and ThreadingModel is back
    // as well.
    EXPECT_EQ(RegQueryValue(kClassKey + "\\InprocServer32", ""), "/new.so");
    EXPECT_EQ(RegQueryValue(kClassKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
}

TEST(ComRegistrarTest, RegisteringUnderAnotherCaseLeavesOneKey) {
    notar2::test::ScratchDir scratch;
    ASSERT_EQ(RegistrarRegister(kScript, kModule), S_OK);
    std::string lower = kScript;
    for (const char* name : {"Notar2COM.Notar.1", "CLSID", "ProgID", "InprocServer32"}) {
        std::string folded = name;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The blank after the name limits the change to keys followed by " =". The quoted
        // 'Notar2COM.Notar.1' and the line "NoRemove CLSID" stay as they are. The loop ends
        // because a folded name no longer matches the search.
        for (std::size_t at; (at = lower.find(std::string(name) + " ")) != std::string::npos;) {
            lower.replace(at, folded.size(), folded);
        }
    }
    ASSERT_EQ(RegistrarRegister(lower, {{"MODULE", "/new.so"}}), S_OK);
    // Keys keep the spelling they were first created with, and no second key appears beside them.
    EXPECT_EQ(RegEnumKeys(""), (std::vector<std::string>{"CLSID", "Notar2COM.Notar.1"}));
    EXPECT_EQ(RegEnumKeys("CLSID"), std::vector<std::string>{kClsid});
    EXPECT_EQ(RegQueryValue(kClassKey + "\\InprocServer32", ""), "/new.so");

    // Removal has to find the keys under the other spelling too. CLSID stays, now empty, because
    // of NoRemove.
    ASSERT_EQ(RegistrarUnregister(lower, kModule), S_OK);
    EXPECT_EQ(RegEnumKeys(""), std::vector<std::string>{"CLSID"});
    EXPECT_TRUE(RegEnumKeys("CLSID").empty());
}

TEST(ComRegistrarTest, RemovalKeepsNoRemoveKeys) {
    notar2::test::ScratchDir scratch;
    ASSERT_EQ(RegCreateKey("CLSID\\{Other}"), S_OK);
    ASSERT_EQ(RegistrarRegister(kScript, kModule), S_OK);
    // Not part of the script, yet it must go: unregistering deletes the whole tree below
    // Notar2COM.Notar.1, not just the listed entries.
    ASSERT_EQ(RegCreateKey("Notar2COM.Notar.1\\Added"), S_OK);

    ASSERT_EQ(RegistrarUnregister(kScript, kModule), S_OK);
    EXPECT_FALSE(RegKeyExists("Notar2COM.Notar.1"));
    EXPECT_FALSE(RegKeyExists(kClassKey));
    EXPECT_EQ(RegEnumKeys(""), std::vector<std::string>{"CLSID"});
    EXPECT_EQ(RegEnumKeys("CLSID"), std::vector<std::string>{"{Other}"});
    // Removing what is not there is no error.
    EXPECT_EQ(RegistrarUnregister(kScript, kModule), S_OK);
}

TEST(ComRegistrarTest, ReplacesAndQuotes) {
    notar2::test::ScratchDir scratch;
    // Inside quotes %% stands for a percent sign and '' for an apostrophe, so the value becomes
    // 100% 'sure'. In '%NAME%%NAME%' the middle %% closes one name and opens the next; with NAME
    // as x the result is xx. Key and value names are replaced as well.
    const std::string script = R"(HKEY_CLASSES_ROOT {
        '%NAME% key' = s '100%% ''sure'''
        { val '%NAME%' = s '%NAME%%NAME%' }
    })";
    ASSERT_EQ(RegistrarRegister(script, {{"NAME", "x"}}), S_OK);
    EXPECT_EQ(RegQueryValue("x key", ""), "100% 'sure'");
    EXPECT_EQ(RegQueryValue("x key", "x"), "xx");
}

TEST(ComRegistrarTest, MalformedScriptsChangeNothing) {
    // Many of the scripts start with a valid key A and go wrong after it. An implementation that
    // wrote while parsing would leave A behind. The row with 1000 braces checks that deep nesting
    // ends in an error too.
    const std::vector<std::string> scripts = {
        "",
        "HKCR { A = s 'a' { B = s 'b' }",
        "HKCR { A = s 'a' } }",
        "HKCR { A = s 'a } ",
        "HKLM { A = s 'a' }",
        "HKCR A = s 'a'",
        "HKCR { A = s 'a' B = x 'b' }",
        "HKCR { A = s 'a' B = s bare }",
        "HKCR { A = s 'a' B = }",
        "HKCR { A = s 'a' val V = s 'v' }",
        "HKCR { A = s 'a' 'B\\C' }",
        "HKCR { A = s 'a' {unclosed }",
        "HKCR { A = s 'a' B = s '%UNKNOWN%' }",
        "HKCR { A = s 'a' B = s '%MODULE' }",
        "HKCR { A = s 'a' '' }",
        "HKCR { A = s 'a' " + std::string(1000, '{') + " }",
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script);
        notar2::test::ScratchDir scratch;
        // Puts real entries in place first, so that the failing calls have something they could
        // damage.
        ASSERT_EQ(RegistrarRegister(kScript, kModule), S_OK);
        const auto before = registryTree(scratch);
        EXPECT_EQ(RegistrarRegister(script, kModule), E_FAIL);
        // Unregistering has to check the whole script as well before it deletes anything.
        EXPECT_EQ(RegistrarUnregister(script, kModule), E_FAIL);
        EXPECT_EQ(registryTree(scratch), before);
        EXPECT_FALSE(RegKeyExists("A"));
    }
}

}  // namespace
}  // namespace notar2::com
