#include "app/StartupSettings.h"

#include "app/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tq {

namespace {
QString userSettingsFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (config.isEmpty())
        return {};
    return QDir(config).filePath(QLatin1String(kSettingsFileBaseName));
}
} // namespace

QString settingsFileNameFor(const QString &programFolder)
{
    const QString user = userSettingsFile();
    if (!user.isEmpty() && QFileInfo::exists(user))
        return user;
    const QString beside = QDir(programFolder).filePath(QLatin1String(kSettingsFileBaseName));
    if (QFileInfo::exists(beside))
        return beside;
    const QFileInfo folder(programFolder);
    if ((folder.isDir() && folder.isWritable()) || user.isEmpty())
        return beside;
    return user;
}

QString settingsSaveFileName(const QString &settingsFileName)
{
    const QFileInfo folder(QFileInfo(settingsFileName).absolutePath());
    if (!folder.exists() || folder.isWritable())
        return settingsFileName;
    const QString user = userSettingsFile();
    return user.isEmpty() ? settingsFileName : user;
}

StartupSettings readStartupSettings(const QString &programFolder,
                                    const QString &settingsFileName)
{
    StartupSettings s;
    s.programFolder = QDir::toNativeSeparators(QDir::cleanPath(programFolder));
    s.settingsFileName = settingsFileName;

    IniFile ini(settingsFileName);
    ini.load();

    const QString port = ini.readString(QStringLiteral("COMMS"), QStringLiteral("Comport"),
                                        QStringLiteral("1"));
    bool ok = false;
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
    return s;
}

} // namespace tq
