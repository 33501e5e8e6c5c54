/*
 * Translates between the flat keys of a profile and the WizardSettings struct, one function for
 * each direction. Both work only on the IniFile they are given and leave disk access to the
 * caller. The two must agree on key names, sections and defaults: a key the writer leaves out has
 * to read back as the value that made it leave the key out. Algorithms and profiles travel as
 * names, not as indexes, so reordering their tables does not change what a stored file means.
 */
#include "WizardSettings.h"

#include <algorithm>

namespace notar2::wizard {
namespace {

const QString kMain = QStringLiteral("Main");
const QString kAdvanced = QStringLiteral("AdvancedOptions");

// A count edited by hand to some huge number must not make the list eat all memory.
constexpr int kMostFilesToSign = 10000;

// Numbers start at 1, so fileKey(1) is "FileToSign1" for the list's first name.
QString fileKey(int number) { return QStringLiteral("FileToSign%1").arg(number); }

}  // namespace

WizardSettings readSettings(const IniFile& file) {
    WizardSettings s;
    s.showWelcomeScreen = file.readBool(kMain, QStringLiteral("ShowWelcomeScreen"), true);
    // The fallback makes this optional always hold a value after reading; a profile saved with no
    // action chosen therefore loads as action 0.
    s.validateAction = file.readInteger(kMain, QStringLiteral("ValidateAction"), 0);
    s.checkCrl = file.readBool(kMain, QStringLiteral("CheckCRL"), false);
    s.validateFileName = file.readString(kMain, QStringLiteral("ValidateFileName"), QString());
    s.saveFileName = file.readString(kMain, QStringLiteral("SaveFileName"), QString());
    s.url = file.readString(kMain, QStringLiteral("URL"), QString());
    // Only the upper end is limited: 50000 becomes 10000, while a negative count passes through
    // and simply makes the loop below run zero times.
    const int count =
        std::min(file.readInteger(kMain, QStringLiteral("FilesToSignCount"), 0), kMostFilesToSign);
    s.signMultFilesWarning = file.readBool(kMain, QStringLiteral("SignMultFilesWarning"), true);
    s.saveFileWarning = file.readBool(kMain, QStringLiteral("SaveFileWarning"), true);
    s.advancedOptions = file.readInteger(kMain, QStringLiteral("AdvancedOptions"), 0);
    s.keyType = file.readInteger(kMain, QStringLiteral("KeyType"), 0);
    s.digestAlgorithm = digestIndex(
        file.readString(kMain, QStringLiteral("DigestAlgorithm"), QString()).toStdString());
    s.signatureScheme = schemeIndex(
        file.readString(kMain, QStringLiteral("SignatureScheme"), QString()).toStdString());
    s.xadesProfile =
        xadesIndex(file.readString(kMain, QStringLiteral("XadesProfile"), QString()).toStdString());
    s.timestampUrl = file.readString(kMain, QStringLiteral("TimestampUrl"), QString());
    // With 0 here both optionals stay empty, which tells the window to leave its signature-type
    // controls alone. Otherwise each falls back to 1 when its key is missing.
    if (s.advancedOptions != 0) {
        s.signatureType = file.readInteger(kAdvanced, QStringLiteral("SignatureType"), 1);
        s.signInSeparateFile = file.readInteger(kAdvanced, QStringLiteral("SignInSeparateFile"), 1);
    }
    // Keys missing below the count read as empty names; the count is what the list holds.
    for (int number = 1; number <= count; ++number) {
        s.filesToSign.append(file.readString(kMain, fileKey(number), QString()));
    }
    return s;
}

// Several keys are left out when they hold their default, so a `file` that already had them would
// keep the stale values; that is why it should start empty.
void writeSettings(const WizardSettings& s, IniFile& file) {
    file.writeBool(kMain, QStringLiteral("ShowWelcomeScreen"), s.showWelcomeScreen);
    // This tests whether a value is present, not whether it is nonzero, so action 0 is written
    // too.
    if (s.validateAction) {
        file.writeInteger(kMain, QStringLiteral("ValidateAction"), *s.validateAction);
    }
    file.writeString(kMain, QStringLiteral("ValidateFileName"), s.validateFileName);
    file.writeString(kMain, QStringLiteral("SaveFileName"), s.saveFileName);
    file.writeString(kMain, QStringLiteral("URL"), s.url);
    file.writeInteger(kMain, QStringLiteral("AdvancedOptions"), s.advancedOptions);
    file.writeInteger(kMain, QStringLiteral("KeyType"), s.keyType);
    file.writeBool(kMain, QStringLiteral("CheckCRL"), s.checkCrl);
    file.writeBool(kMain, QStringLiteral("SignMultFilesWarning"), s.signMultFilesWarning);
    file.writeBool(kMain, QStringLiteral("SaveFileWarning"), s.saveFileWarning);
    if (s.digestAlgorithm != kDefaultDigest) {
        file.writeString(kMain, QStringLiteral("DigestAlgorithm"),
                         QString::fromLatin1(optionDigest(s.digestAlgorithm)));
    }
    if (s.signatureScheme != kDefaultScheme) {
        file.writeString(kMain, QStringLiteral("SignatureScheme"),
                         QString::fromLatin1(optionScheme(s.signatureScheme)));
    }
    if (s.xadesProfile != kNoXades) {
        file.writeString(kMain, QStringLiteral("XadesProfile"),
                         QString::fromLatin1(optionProfile(s.xadesProfile)));
    }
    if (!s.timestampUrl.isEmpty()) {
        file.writeString(kMain, QStringLiteral("TimestampUrl"), s.timestampUrl);
    }
    // The first write to this section creates it after Main. The file keys written later still go
    // to the end of Main, not behind this section.
    if (s.signatureType) {
        file.writeInteger(kAdvanced, QStringLiteral("SignatureType"), *s.signatureType);
    }
    if (s.signInSeparateFile) {
        file.writeInteger(kAdvanced, QStringLiteral("SignInSeparateFile"), *s.signInSeparateFile);
    }
    const int count = static_cast<int>(s.filesToSign.size());
    file.writeInteger(kMain, QStringLiteral("FilesToSignCount"), count);
    // Shifts the list's index by one to match the reader: two names give FilesToSignCount=2,
    // FileToSign1 and FileToSign2.
    for (int i = 0; i < count; ++i) {
        file.writeString(kMain, fileKey(i + 1), s.filesToSign.at(i));
    }
}

}  // namespace notar2::wizard
