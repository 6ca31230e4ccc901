// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartupSettings.h"

#include "app/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tq {

// Decides which settings file is read and which one is written, then turns the file read into
// start-up values. The choice rests on which files exist and on whether the program's folder is
// writable. Problems in the file do not stop the start: they become a warning beside usable
// defaults.
SettingsFiles settingsFilesFor(const QString &programFolder, const QString &userFolder,
                               const std::function<bool(const QString &folder)> &folderWritable)
{
    const QString name = QLatin1String(kSettingsFileBaseName);
    const QString beside = QDir(programFolder).filePath(name);
    const QString user = userFolder.isEmpty() ? QString() : QDir(userFolder).filePath(name);
    if (!user.isEmpty() && QFileInfo::exists(user))
        return {user, user};
    // Without a per-user folder the save goes beside the program, and folderWritable is not even
    // called.
    const QString save = user.isEmpty() || folderWritable(programFolder) ? beside : user;
    // With a file beside the program in a read-only folder, that file is read and the per-user one
    // saved. With neither file present there, both names are the per-user one.
    return {QFileInfo::exists(beside) ? beside : save, save};
}

SettingsFiles settingsFilesFor(const QString &programFolder)
{
    return settingsFilesFor(programFolder,
                            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                            [](const QString &folder) {
                                // isDir comes first because a writable plain file at that path is
                                // no place to save into.
                                const QFileInfo info(folder);
                                return info.isDir() && info.isWritable();
                            });
}

QString settingsFileNameFor(const QString &programFolder)
{
    return settingsFilesFor(programFolder).read;
}

QString settingsSaveFileName(const QString &settingsFileName)
{
    // The inner QFileInfo yields the file's folder; the outer one then queries the rights of that
    // folder, not of the file.
    const QFileInfo folder(QFileInfo(settingsFileName).absolutePath());
    if (!folder.exists() || folder.isWritable())
        return settingsFileName;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return config.isEmpty() ? settingsFileName
                            : QDir(config).filePath(QLatin1String(kSettingsFileBaseName));
}

namespace {
QString notReadWarning(const QString &fileName, const QString &why)
{
    return QStringLiteral("The settings file \"%1\" was not read: %2. The default settings "
                          "are used.")
        .arg(QDir::toNativeSeparators(fileName), why);
}
} // namespace

QString namedSettingsFileWarning(const QString &settingsFileName)
{
    if (QFileInfo::exists(settingsFileName))
        return {};
    return notReadWarning(settingsFileName, QStringLiteral("it does not exist"));
}

StartupSettings readStartupSettings(const QString &programFolder, const QString &settingsFileName)
{
    StartupSettings s;
    s.programFolder = QDir::toNativeSeparators(QDir::cleanPath(programFolder));
    s.settingsFileName = settingsFileName;
    // Begins as the file read; this function does not consult settingsSaveFileName, so another
    // target has to be set afterwards.
    s.saveFileName = settingsFileName;

    IniFile ini(settingsFileName);
    QString problem;
    // Only a failure that comes with a reason ends here, leaving the struct's defaults. One
    // without a reason goes on, and the reads below supply their own defaults.
    if (!ini.load(&problem) && !problem.isEmpty()) {
        s.warning = notReadWarning(settingsFileName, problem);
        return s;
    }

    const QString port =
        ini.readString(QStringLiteral("COMMS"), QStringLiteral("Comport"), QStringLiteral("1"));
    bool ok = false;
    // "3" gives port 3; "COM3" is not a whole number, so ok turns false and port 1 is used with a
    // warning.
    const int number = port.toInt(&ok);
    if (ok) {
        s.comPort = number;
    } else {
        s.comPort = 1;
        s.warning = QStringLiteral("Invalid port number \"%1\" in the settings file; using port 1.")
                        .arg(port);
    }
    s.device = ini.readString(QStringLiteral("COMMS"), QStringLiteral("Device"), QString());
    s.temperatureUnit = ini.readInteger(QStringLiteral("APPLICATION"), QStringLiteral("Temp"), 0);
    s.pressureUnit = ini.readInteger(QStringLiteral("APPLICATION"), QStringLiteral("Press"), 0);
    s.airFuel = airFuelFromTexts(
        ini.readString(QStringLiteral("APPLICATION"), QStringLiteral("AirFuel"), {}),
        ini.readString(QStringLiteral("APPLICATION"), QStringLiteral("Stoich"), {}));
    return s;
}

} // namespace tq
