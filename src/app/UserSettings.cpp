// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tq {

namespace {
// Stores the user's state between runs in an INI file and picks the folder the log browser starts
// in. Each accessor opens its own short-lived QSettings on m_fileName, so the object caches no
// values, and a change is written out when that temporary is destroyed. Missing keys read as empty
// values. browserStartFolder() uses the stored last folder as one step in a chain of fallbacks.
const QString kLastFolderKey = QStringLiteral("browser/lastFolder");
const QString kRecentKey = QStringLiteral("files/recent");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kSplitterKey = QStringLiteral("window/splitter");
const QString kChannelsKey = QStringLiteral("chart/channels");
const QString kMathChannelsKey = QStringLiteral("analysis/mathChannels");
const QString kHealthChecksKey = QStringLiteral("analysis/healthChecks");

bool writableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}
} // namespace

UserSettings::UserSettings(const QString &fileName) : m_fileName(fileName)
{
    // Qt builds this location from the application's names, so they must be set before a default
    // UserSettings is made.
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
    // Skips the write when nothing changes. A missing key reads as "", so setting "" on a fresh
    // file stores nothing.
    if (settings.value(kLastFolderKey).toString() != folder)
        settings.setValue(kLastFolderKey, folder);
}

QStringList UserSettings::recentFiles() const
{
    QStringList files =
        QSettings(m_fileName, QSettings::IniFormat).value(kRecentKey).toStringList();
    // The stored list may hold blanks or repeats. removeDuplicates() keeps the first of equal
    // paths, which is the newest.
    files.removeAll(QString());
    files.removeDuplicates();
    return files.mid(0, kRecentFiles);
}

void UserSettings::addRecentFile(const QString &path)
{
    // Made absolute so that one file named in two relative ways is listed once; paths are compared
    // as text.
    const QString file = QFileInfo(path).absoluteFilePath();
    QStringList files = recentFiles();
    // Removing before prepending moves a known file to the front: A, B, C with C added becomes C,
    // A, B. A ninth file pushes out the oldest.
    files.removeAll(file);
    files.prepend(file);
    QSettings(m_fileName, QSettings::IniFormat).setValue(kRecentKey, files.mid(0, kRecentFiles));
}

void UserSettings::removeRecentFile(const QString &path)
{
    QStringList files = recentFiles();
    if (files.removeAll(QFileInfo(path).absoluteFilePath()) > 0)
        QSettings(m_fileName, QSettings::IniFormat).setValue(kRecentKey, files);
}

QByteArray UserSettings::windowGeometry() const
{
    return QSettings(m_fileName, QSettings::IniFormat).value(kGeometryKey).toByteArray();
}

void UserSettings::setWindowGeometry(const QByteArray &state)
{
    QSettings(m_fileName, QSettings::IniFormat).setValue(kGeometryKey, state);
}

QByteArray UserSettings::splitterState() const
{
    return QSettings(m_fileName, QSettings::IniFormat).value(kSplitterKey).toByteArray();
}

void UserSettings::setSplitterState(const QByteArray &state)
{
    QSettings(m_fileName, QSettings::IniFormat).setValue(kSplitterKey, state);
}

QList<int> UserSettings::chartChannels() const
{
    const QStringList stored =
        QSettings(m_fileName, QSettings::IniFormat).value(kChannelsKey).toStringList();
    QList<int> entries;
    for (const QString &text : stored) {
        bool ok = false;
        const int entry = text.toInt(&ok);
        // One bad entry discards the whole list: the position is the band, so skipping it would
        // shift the later channels up a band.
        if (!ok)
            return {};
        entries << entry;
    }
    // Only the count is checked here, not whether each number is a known channel.
    return entries.size() == 4 ? entries : QList<int>{};
}

void UserSettings::setChartChannels(const QList<int> &entries)
{
    QStringList texts;
    for (int entry : entries)
        texts << QString::number(entry);
    QSettings(m_fileName, QSettings::IniFormat).setValue(kChannelsKey, texts);
}

QByteArray UserSettings::mathChannelsJson() const
{
    return QSettings(m_fileName, QSettings::IniFormat).value(kMathChannelsKey).toString().toUtf8();
}

void UserSettings::setMathChannelsJson(const QByteArray &json)
{
    // Kept as a string, not a byte array, so that the INI file holds it as text;
    // mathChannelsJson() turns it back into UTF-8.
    QSettings(m_fileName, QSettings::IniFormat).setValue(kMathChannelsKey, QString::fromUtf8(json));
}

QByteArray UserSettings::healthChecksJson() const
{
    return QSettings(m_fileName, QSettings::IniFormat).value(kHealthChecksKey).toString().toUtf8();
}

void UserSettings::setHealthChecksJson(const QByteArray &json)
{
    QSettings(m_fileName, QSettings::IniFormat).setValue(kHealthChecksKey, QString::fromUtf8(json));
}

QString browserStartFolder(const QString &programFolder, const UserSettings &settings)
{
    if (programFolder.isEmpty() || writableFolder(programFolder))
        return programFolder;
    const QString last = settings.lastFolder();
    // The last folder only has to exist; unlike the program folder, it is not tested for writing.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // mkpath() also succeeds when the folder is already there.
    if (!data.isEmpty() && QDir().mkpath(data))
        return data;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString own = QDir(documents).filePath(QStringLiteral("Tarn Quillo"));
    // Without a documents folder, own would be a relative path and be created in the current
    // directory, so that is tested first.
    if (!documents.isEmpty() && QDir().mkpath(own))
        return own;
    return programFolder;
}

} // namespace tq
