// Where the wizard's settings live and how the file is read and replaced.
#pragma once

#include <QString>

#include "WizardSettings.h"

namespace notar2::wizard {

// Beside the program, named after it with ".INI"; when the program's folder cannot be
// written (an installed program run by a normal user), `configHome`/notar2/ instead.
QString settingsFilePath(const QString& programPath, const QString& configHome);

// ${XDG_CONFIG_HOME:-$HOME/.config}, as the environment gives it.
QString userConfigHome();

// A missing or unreadable file gives all defaults.
WizardSettings loadSettings(const QString& path);

// Deletes the old file, so that no key of a longer former list survives, then writes the
// new one.  False when the file could not be written.
bool saveSettings(const QString& path, const WizardSettings& settings);

}  // namespace notar2::wizard
