// The choices the wizard keeps between runs, and how they map onto its profile file.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "IniFile.h"
#include "engine/DigestAlgorithms.h"
#include "engine/SignatureSchemes.h"
#include "engine/XadesProfiles.h"

namespace notar2::wizard {

struct WizardSettings {
    bool showWelcomeScreen = true;
    // 0 sign files, 1 verify, 2 sign a URL; written only when an action is chosen.
    std::optional<int> validateAction = 0;
    QString validateFileName;
    QString saveFileName;
    QString url;
    int advancedOptions = 0;  // chosen item of the defaults/own-type group
    int keyType = 0;          // 0 certificate, 1 password
    bool checkCrl = false;
    // An index into kDigestAlgorithms, kept by its engine name and written only when it is
    // not SHA-1: a file without the key, such as an older wizard's, reads as SHA-1.
    int digestAlgorithm = kDefaultDigest;
    // An index into kSignatureSchemes, kept by its engine name as SignatureScheme and written
    // only when it is not the default.
    int signatureScheme = kDefaultScheme;
    // An index into kXadesProfiles, kept by its engine name as XadesProfile and written only
    // when there is one; the time-stamping authority's address is kept whenever it is given.
    int xadesProfile = kNoXades;
    QString timestampUrl;
    bool signMultFilesWarning = true;
    bool saveFileWarning = true;
    // The signature-type page's choices live in their own section, which is read only when
    // the user chose their own signature type and written only when that choice is current.
    std::optional<int> signatureType;       // 0 detached, 1 enveloped, 2 enveloping
    std::optional<int> signInSeparateFile;  // saving item: 0 separate file, 1 source file
    QStringList filesToSign;
};

WizardSettings readSettings(const IniFile& file);

// Writes the keys in their fixed order into `file`, which should start empty.
void writeSettings(const WizardSettings& settings, IniFile& file);

}  // namespace notar2::wizard
