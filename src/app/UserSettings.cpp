// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tq {

namespace {
const QString kLastFolderKey = QStringLiteral("browser/lastFolder");
const QString kMathChannelsKey = QStringLiteral("analysis/mathChannels");

bool writableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}
} // namespace

UserSettings::UserSettings(const QString &fileName) : m_fileName(fileName)
{
    if (m_fileName.isEmpty()) {
        m_fileName = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                         .filePath(QStringLiteral("user.ini"));
    }
}

QString UserSettings::lastFolder() const
{
    return QSettings(m_fileName, QSettings::IniFormat).value(kLastFolderKey).toString();
}

void UserSettings::setLastFolder(const QString &folder)
{
    QSettings settings(m_fileName, QSettings::IniFormat);
    if (settings.value(kLastFolderKey).toString() != folder)
        settings.setValue(kLastFolderKey, folder);
}

QByteArray UserSettings::mathChannelsJson() const
{
    return QSettings(m_fileName, QSettings::IniFormat).value(kMathChannelsKey).toString().toUtf8();
}

void UserSettings::setMathChannelsJson(const QByteArray &json)
{
    QSettings(m_fileName, QSettings::IniFormat).setValue(kMathChannelsKey, QString::fromUtf8(json));
}

QString browserStartFolder(const QString &programFolder, const UserSettings &settings)
{
    if (programFolder.isEmpty() || writableFolder(programFolder))
        return programFolder;
    const QString last = settings.lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty() && QDir().mkpath(data))
        return data;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString own = QDir(documents).filePath(QStringLiteral("Tarn Quillo"));
    if (!documents.isEmpty() && QDir().mkpath(own))
        return own;
    return programFolder;
}

} // namespace tq
