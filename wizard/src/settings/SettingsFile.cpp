/*
 * Finds where the profile belongs, reads it into a WizardSettings and replaces it on disk. Loading
 * passes the result of IniFile::load to readSettings; saving lets writeSettings fill an empty
 * IniFile and stores its text as UTF-8. Nothing is remembered between calls, so the caller hands
 * the path to each one.
 */
#include "SettingsFile.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace notar2::wizard {

QString settingsFilePath(const QString& programPath, const QString& configHome) {
    const QFileInfo program(programPath);
    // Only the last suffix is dropped: "wizard.v2.bin" gives "wizard.v2.INI".
    const QString name = program.completeBaseName() + QStringLiteral(".INI");
    const QString folder = program.absolutePath();
    // access() rather than QFileInfo::isWritable: it also reports a read-only file system.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0) {
        return QDir(folder).filePath(name);
    }
    return QDir(configHome).filePath(QStringLiteral("notar2/") + name);
}

QString userConfigHome() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative path as if it were unset.
    if (!config.isEmpty() && QDir::isAbsolutePath(config)) {
        return config;
    }
    return QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral(".config"));
}

WizardSettings loadSettings(const QString& path) { return readSettings(IniFile::load(path)); }

bool saveSettings(const QString& path, const WizardSettings& settings) {
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    IniFile file;
    writeSettings(settings, file);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result of write() needs no check here, since QSaveFile remembers a write error and
    // commit() then returns false.
    out.write(file.text().toUtf8());
    return out.commit();
}

}  // namespace notar2::wizard
