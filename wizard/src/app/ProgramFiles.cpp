#include "ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

#include "settings/SettingsFile.h"
#include "window/TMainForm.h"

namespace notar2::wizard {

MainFormFiles programFiles(const QString& programPath) {
    // The help document is installed with the toolkit's data, at the same place relative to
    // the program in the build tree and in an installed tree.
    const QDir programFolder = QFileInfo(programPath).absoluteDir();
    return {
        settingsFilePath(programPath, userConfigHome()),
        QDir::cleanPath(programFolder.filePath(QStringLiteral(NOTAR2_WIZARD_HELP_FROM_PROGRAM)))};
}

}  // namespace notar2::wizard
