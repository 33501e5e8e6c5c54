// The settings file: read once when the window first becomes active, written once when it
// closes, in a fixed order, beside the program or in the user's configuration folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "WizardTest.h"
#include "settings/SettingsFile.h"
#include "window/RadioGroup.h"

namespace notar2::wizard::test {
namespace {

using WizardSettingsTest = WizardTest;

bool checked(WizardTest& t, const char* name) { return t.control<QRadioButton>(name)->isChecked(); }

int itemIndex(WizardTest& t, const char* name) { return t.control<RadioGroup>(name)->itemIndex(); }

QString text(WizardTest& t, const char* name) { return t.control<QLineEdit>(name)->text(); }

TEST_F(WizardSettingsTest, FirstRunWithoutAFileShowsTheWelcomePageAndTheDefaults) {
    start();
    EXPECT_EQ(page(), "TabSheet0");
    EXPECT_EQ(caption(), "Welcome to Notar v2.0");
    EXPECT_FALSE(backEnabled());
    EXPECT_TRUE(checked(*this, "RadioButton1"));
    EXPECT_TRUE(form().state().askOnDuplicate);
    EXPECT_TRUE(form().state().askOnOverwrite);
    EXPECT_TRUE(listed().isEmpty());
    for (const char* edit : {"edValidateFile", "edSaveFile", "edURL"}) {
        EXPECT_TRUE(text(*this, edit).isEmpty()) << edit;
    }
    EXPECT_EQ(itemIndex(*this, "RadioGroup1"), 0);
    EXPECT_EQ(itemIndex(*this, "RadioGroup2"), 0);
    EXPECT_FALSE(control<QCheckBox>("cbCheckCRL")->isChecked());
    EXPECT_TRUE(checked(*this, "rbEnveloped"));
    EXPECT_EQ(itemIndex(*this, "rgSave"), 1);
    EXPECT_FALSE(control<QCheckBox>("cbWelcome")->isChecked());
    EXPECT_EQ(control<QComboBox>("cbDigest")->currentText(), "SHA-1");

    close();
    EXPECT_EQ(settingsText(),
              "[Main]\nShowWelcomeScreen=1\nValidateAction=0\nValidateFileName=\nSaveFileName=\n"
              "URL=\nAdvancedOptions=0\nKeyType=0\nCheckCRL=0\nSignMultFilesWarning=1\n"
              "SaveFileWarning=1\nFilesToSignCount=0\n");
}

TEST_F(WizardSettingsTest, RestoresEveryValueAndWritesThemBackInTheFixedOrder) {
    writeSettings(
        "[AdvancedOptions]\nSignInSeparateFile=0\nSignatureType=2\n"
        "[Main]\nFileToSign2=/data/b.txt\nFileToSign1=/data/a.xml\nFilesToSignCount=2\n"
        "KeyType=1\nURL=http://www.example.org/\nSaveFileWarning=0\nSignMultFilesWarning=0\n"
        "CheckCRL=1\nAdvancedOptions=1\nSaveFileName=/data/out.xml\n"
        "ValidateFileName=/data/signed.xml\nValidateAction=2\nShowWelcomeScreen=0\n");
    start();
    EXPECT_EQ(page(), "TabSheet1");
    EXPECT_TRUE(control<QCheckBox>("cbWelcome")->isChecked());
    EXPECT_TRUE(checked(*this, "RadioButton3"));
    EXPECT_EQ(text(*this, "edValidateFile"), "/data/signed.xml");
    EXPECT_EQ(text(*this, "edSaveFile"), "/data/out.xml");
    EXPECT_EQ(text(*this, "edURL"), "http://www.example.org/");
    EXPECT_EQ(itemIndex(*this, "RadioGroup1"), 1);
    EXPECT_EQ(itemIndex(*this, "RadioGroup2"), 1);
    EXPECT_TRUE(control<QCheckBox>("cbCheckCRL")->isChecked());
    EXPECT_FALSE(form().state().askOnDuplicate);
    EXPECT_FALSE(form().state().askOnOverwrite);
    EXPECT_TRUE(checked(*this, "rbEnveloping"));
    EXPECT_EQ(itemIndex(*this, "rgSave"), 0);
    EXPECT_EQ(listed(), (QStringList{"/data/a.xml", "/data/b.txt"}));

    click("Button2");  // Exit
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(settingsText(),
              "[Main]\nShowWelcomeScreen=0\nValidateAction=2\nValidateFileName=/data/signed.xml\n"
              "SaveFileName=/data/out.xml\nURL=http://www.example.org/\nAdvancedOptions=1\n"
              "KeyType=1\nCheckCRL=1\nSignMultFilesWarning=0\nSaveFileWarning=0\n"
              "FilesToSignCount=2\nFileToSign1=/data/a.xml\nFileToSign2=/data/b.txt\n\n"
              "[AdvancedOptions]\nSignatureType=2\nSignInSeparateFile=0\n");
}

struct ReadCase {
    const char* name;
    std::string settings;
    std::function<void(WizardTest&)> check;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class WizardSettingsRead : public WizardTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(WizardSettingsRead, AppliesUnusualValues) {
    writeSettings(GetParam().settings);
    start();
    GetParam().check(*this);
}

std::vector<ReadCase> readCases() {
    return {
        ReadCase{"CountLargerThanTheKeysPresent",
                 "[Main]\nFilesToSignCount=3\nFileToSign1=/a.xml\nFileToSign2=/b.xml\n",
                 [](WizardTest& t) {
                     EXPECT_EQ(t.listed(), (QStringList{"/a.xml", "/b.xml", ""}));
                 }},
        ReadCase{"NegativeCount", "[Main]\nFilesToSignCount=-2\nFileToSign1=/a.xml\n",
                 [](WizardTest& t) { EXPECT_TRUE(t.listed().isEmpty()); }},
        // An unknown type keeps the form's own default.
        ReadCase{"SignatureType7",
                 "[Main]\nAdvancedOptions=1\n[AdvancedOptions]\nSignatureType=7\n",
                 [](WizardTest& t) {
                     EXPECT_TRUE(checked(t, "rbEnveloped"));
                     EXPECT_EQ(itemIndex(t, "rgSave"), 1);
                 }},
        // The advanced section is not read while the defaults are chosen.
        ReadCase{"AdvancedSectionIgnoredWithDefaults",
                 "[Main]\nAdvancedOptions=0\n[AdvancedOptions]\nSignatureType=0\n"
                 "SignInSeparateFile=0\n",
                 [](WizardTest& t) {
                     EXPECT_TRUE(checked(t, "rbEnveloped"));
                     EXPECT_EQ(itemIndex(t, "rgSave"), 1);
                 }},
        // A value that is not a number reads as the default, true.
        ReadCase{"ShowWelcomeScreenYes", "[Main]\nShowWelcomeScreen=yes\n",
                 [](WizardTest& t) {
                     EXPECT_EQ(t.page(), "TabSheet0");
                     EXPECT_FALSE(t.control<QCheckBox>("cbWelcome")->isChecked());
                 }},
        ReadCase{"ShowWelcomeScreen0", "[Main]\nShowWelcomeScreen=0\n",
                 [](WizardTest& t) {
                     EXPECT_EQ(t.page(), "TabSheet1");
                     EXPECT_EQ(t.caption(), "Choose action");
                     EXPECT_TRUE(t.control<QCheckBox>("cbWelcome")->isChecked());
                 }},
        ReadCase{"HexadecimalAction", "[Main]\nValidateAction=0x1\n",
                 [](WizardTest& t) { EXPECT_TRUE(checked(t, "RadioButton2")); }},
    };
}

std::string readCaseName(const testing::TestParamInfo<ReadCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Values, WizardSettingsRead, testing::ValuesIn(readCases()), readCaseName);

struct DigestCase {
    const char* name;
    const char* stored;   // the key's value in the file, or none
    int chosen;           // the item the user then chooses, or -1
    const char* shown;    // before the choice
    const char* written;  // the key's value written back, or none
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name; }

// A choice of the advanced options kept in the settings file under `key` by its engine name.
class WizardSettingsChoice : public WizardTest, public testing::WithParamInterface<DigestCase> {
  protected:
    void expectKeptByName(const char* key, const char* comboName) {
        const DigestCase& c = GetParam();
        std::string settings = "[Main]\nShowWelcomeScreen=0\n";
        if (c.stored != nullptr) {
            settings += std::string(key) + "=" + c.stored + "\n";
        }
        writeSettings(settings);
        start();
        auto* combo = control<QComboBox>(comboName);
        EXPECT_EQ(combo->currentText(), c.shown);
        if (c.chosen >= 0) {
            combo->setCurrentIndex(c.chosen);
        }
        close();
        const std::string written =
            c.written != nullptr ? std::string(key) + "=" + c.written + "\n" : std::string();
        EXPECT_EQ(settingsText(),
                  "[Main]\nShowWelcomeScreen=0\nValidateAction=0\nValidateFileName=\n"
                  "SaveFileName=\nURL=\nAdvancedOptions=0\nKeyType=0\nCheckCRL=0\n"
                  "SignMultFilesWarning=1\nSaveFileWarning=1\n" +
                      written + "FilesToSignCount=0\n");
    }
};

class WizardSettingsDigest : public WizardSettingsChoice {};

// The digest is kept by its engine name, in any case on reading, and only when it is not SHA-1:
// a file without the key, such as an older wizard's, reads as SHA-1 and is written as before.
TEST_P(WizardSettingsDigest, IsKeptByItsNameUnlessItIsSha1) {
    expectKeptByName("DigestAlgorithm", "cbDigest");
}

INSTANTIATE_TEST_SUITE_P(
    Values, WizardSettingsDigest,
    testing::Values(DigestCase{"Absent", nullptr, -1, "SHA-1", nullptr},
                    DigestCase{"Sha256", "sha256", -1, "SHA-256", "sha256"},
                    DigestCase{"UpperCase", "SHA384", -1, "SHA-384", "sha384"},
                    DigestCase{"Unknown", "md5", -1, "SHA-1", nullptr},
                    DigestCase{"Empty", "", -1, "SHA-1", nullptr},
                    DigestCase{"ChosenByTheUser", nullptr, 3, "SHA-1", "sha512"},
                    DigestCase{"BackToSha1", "sha512", 0, "SHA-512", nullptr}),
    [](const testing::TestParamInfo<DigestCase>& row) { return std::string(row.param.name); });

class WizardSettingsScheme : public WizardSettingsChoice {};

// The signature scheme is kept as the digest is: by its engine name, only when it is not the
// default, so that a file without it reads and is written as before.
TEST_P(WizardSettingsScheme, IsKeptByItsNameUnlessItIsTheDefault) {
    expectKeptByName("SignatureScheme", "cbScheme");
}

INSTANTIATE_TEST_SUITE_P(
    Values, WizardSettingsScheme,
    testing::Values(DigestCase{"Absent", nullptr, -1, "RSASSA-PKCS1-v1_5", nullptr},
                    DigestCase{"Pss", "pss", -1, "RSASSA-PSS", "pss"},
                    DigestCase{"UpperCase", "PSS", -1, "RSASSA-PSS", "pss"},
                    DigestCase{"Pkcs1", "pkcs1", -1, "RSASSA-PKCS1-v1_5", nullptr},
                    DigestCase{"Unknown", "pss-sha256", -1, "RSASSA-PKCS1-v1_5", nullptr},
                    DigestCase{"ChosenByTheUser", nullptr, 1, "RSASSA-PKCS1-v1_5", "pss"},
                    DigestCase{"BackToPkcs1", "pss", 0, "RSASSA-PSS", nullptr}),
    [](const testing::TestParamInfo<DigestCase>& row) { return std::string(row.param.name); });

struct XadesCase {
    const char* name;
    const char* stored;   // the keys as the file holds them
    int chosen;           // the level the user then chooses, or -1
    const char* shown;    // the level shown before the choice
    const char* url;      // the address shown
    const char* written;  // the keys written back
};

void PrintTo(const XadesCase& c, std::ostream* out) { *out << c.name; }

class WizardSettingsXades : public WizardTest, public testing::WithParamInterface<XadesCase> {};

// The XAdES level is kept by its engine name, only when there is one; the time-stamping
// authority's address whenever it is given, so that choosing B-T again finds it.
TEST_P(WizardSettingsXades, IsKeptByItsNameAndTheAddressWithIt) {
    const XadesCase& c = GetParam();
    writeSettings(std::string("[Main]\nShowWelcomeScreen=0\n") + c.stored);
    start();
    auto* level = control<QComboBox>("cbXades");
    EXPECT_EQ(level->currentText(), c.shown);
    EXPECT_EQ(control<QLineEdit>("edTsaUrl")->text(), c.url);
    if (c.chosen >= 0) {
        level->setCurrentIndex(c.chosen);
    }
    close();
    EXPECT_EQ(settingsText(),
              std::string("[Main]\nShowWelcomeScreen=0\nValidateAction=0\nValidateFileName=\n"
                          "SaveFileName=\nURL=\nAdvancedOptions=0\nKeyType=0\nCheckCRL=0\n"
                          "SignMultFilesWarning=1\nSaveFileWarning=1\n") +
                  c.written + "FilesToSignCount=0\n");
}

INSTANTIATE_TEST_SUITE_P(
    Values, WizardSettingsXades,
    testing::Values(XadesCase{"Absent", "", -1, "None", "", ""},
                    XadesCase{"Timestamped",
                              "XadesProfile=XAdES-T\nTimestampUrl=http://tsa.test/ts\n", -1,
                              "XAdES B-T (time-stamped)", "http://tsa.test/ts",
                              "XadesProfile=xades-t\nTimestampUrl=http://tsa.test/ts\n"},
                    XadesCase{"Unknown", "XadesProfile=xades-lta\n", -1, "None", "", ""},
                    XadesCase{"ChosenByTheUser", "", 1, "None", "", "XadesProfile=xades-b\n"},
                    XadesCase{"NoneKeepsTheAddress",
                              "XadesProfile=xades-t\nTimestampUrl=https://tsa.test/\n", 0,
                              "XAdES B-T (time-stamped)", "https://tsa.test/",
                              "TimestampUrl=https://tsa.test/\n"}),
    [](const testing::TestParamInfo<XadesCase>& row) { return std::string(row.param.name); });

TEST_F(WizardSettingsTest, AnUnknownActionChecksNoButtonAndIsNotWritten) {
    writeSettings("[Main]\nShowWelcomeScreen=0\nValidateAction=5\n");
    start();
    for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"}) {
        EXPECT_FALSE(checked(*this, name)) << name;
    }
    next();
    EXPECT_EQ(page(), "TabSheet8");
    close();
    EXPECT_EQ(settingsText().find("ValidateAction"), std::string::npos) << settingsText();
}

TEST_F(WizardSettingsTest, ReplacesTheOldFileSoNoFormerKeySurvives) {
    writeSettings(
        "[Main]\nShowWelcomeScreen=0\nAdvancedOptions=1\nFilesToSignCount=3\n"
        "FileToSign1=/a.xml\nFileToSign2=/b.xml\nFileToSign3=/c.xml\nFormerKey=1\n"
        "[AdvancedOptions]\nSignatureType=0\nSignInSeparateFile=0\n");
    start();
    next();
    click("bDelFile");  // the first entry is selected
    next();
    click("RadioGroup1Item0");  // back to the defaults: the advanced choices are not kept
    close();
    EXPECT_EQ(settingsText(),
              "[Main]\nShowWelcomeScreen=0\nValidateAction=0\nValidateFileName=\nSaveFileName=\n"
              "URL=\nAdvancedOptions=0\nKeyType=0\nCheckCRL=0\nSignMultFilesWarning=1\n"
              "SaveFileWarning=1\nFilesToSignCount=2\nFileToSign1=/b.xml\nFileToSign2=/c.xml\n");
}

TEST_F(WizardSettingsTest, IsReadAtTheFirstActivationOnlyAndWrittenOnceAtClosing) {
    form();
    // Written after the window was made, and still read: reading waits for activation.
    writeSettings("[Main]\nURL=http://first.example.org/\n");
    start();
    EXPECT_EQ(text(*this, "edURL"), "http://first.example.org/");

    writeSettings("[Main]\nURL=http://second.example.org/\n");
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    EXPECT_EQ(text(*this, "edURL"), "http://first.example.org/");

    close();
    EXPECT_NE(settingsText().find("URL=http://first.example.org/"), std::string::npos);
    std::filesystem::remove(settingsPath().toStdString());
    close();
    EXPECT_FALSE(scratch.exists("notar2-wizard.INI"));
}

TEST_F(WizardSettingsTest, AWindowNeverActivatedLeavesTheFileAlone) {
    const std::string former = "[Main]\nFilesToSignCount=1\nFileToSign1=/a.xml\n";
    writeSettings(former);
    form();
    close();
    EXPECT_EQ(settingsText(), former);
}

TEST_F(WizardSettingsTest, AFileThatCannotBeWrittenIsReportedAndTheWindowStillCloses) {
    start();
    // A folder where the file should be: it can be neither deleted nor written.
    std::filesystem::create_directory(settingsPath().toStdString());
    scratch.write("notar2-wizard.INI/keep", "");
    click("Button2");
    EXPECT_EQ(dialogs.messages, QStringList{"Unable to write to " + settingsPath()});
    EXPECT_FALSE(form().isVisible());
}

TEST(WizardSettingsFileTest, LiesBesideTheProgramOrInTheUserConfigurationFolder) {
    notar2::test::ScratchDir scratch;
    const QString home = QString::fromStdString(scratch.path().string());
    EXPECT_EQ(settingsFilePath(home + "/notar2-wizard", home + "/config"),
              home + "/notar2-wizard.INI");
    EXPECT_EQ(settingsFilePath(home + "/wizard.bin", home + "/config"), home + "/wizard.INI");
    // A folder that cannot be written, such as one that is not there.
    EXPECT_EQ(settingsFilePath(home + "/missing/notar2-wizard", home + "/config"),
              home + "/config/notar2/notar2-wizard.INI");

    EXPECT_EQ(userConfigHome(), home + "/.config");  // as the scratch folder sets it
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(userConfigHome(), home + "/.config");
    setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
    EXPECT_EQ(userConfigHome(), "/elsewhere/config");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userConfigHome(), home + "/.config");

    // The configuration folder is made when the file is first written there.
    const QString fallback = home + "/.config/notar2/notar2-wizard.INI";
    ASSERT_TRUE(saveSettings(fallback, WizardSettings{}));
    EXPECT_TRUE(loadSettings(fallback).showWelcomeScreen);
    EXPECT_TRUE(scratch.exists(".config/notar2/notar2-wizard.INI"));
}

}  // namespace
}  // namespace notar2::wizard::test
