// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tq {

// What the program remembers for the user between runs: the browser's last folder, the recent
// logs, the window's layout and the chart's channels.
// Kept in the per-user settings, apart from the settings file of the link, whose keys stay as
// they are.
class UserSettings {
public:
    // fileName "" = the per-user file in the application's configuration folder.
    explicit UserSettings(const QString &fileName = QString());

    QString fileName() const { return m_fileName; }
    QString lastFolder() const;
    void setLastFolder(const QString &folder);
    // The math channel list, in the form of a math channel file (JSON); empty when none was
    // kept.
    QByteArray mathChannelsJson() const;
    void setMathChannelsJson(const QByteArray &json);
    // The health checks, in the form of a checks file (JSON); empty when none were kept.
    QByteArray healthChecksJson() const;
    void setHealthChecksJson(const QByteArray &json);

    // The logs opened or saved last, newest first, at most kRecentFiles, each once.
    static constexpr int kRecentFiles = 8;
    QStringList recentFiles() const;
    void addRecentFile(const QString &path);
    void removeRecentFile(const QString &path);

    // The main window's geometry and its splitter (Qt's own saved states; empty until saved).
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray &state);
    QByteArray splitterState() const;
    void setSplitterState(const QByteArray &state);

    // The chart's four channel entries, top band first; empty until saved, or when what is
    // stored is not four whole numbers.
    QList<int> chartChannels() const;
    void setChartChannels(const QList<int> &entries);

private:
    QString m_fileName;
};

// Where the log file browser starts: the program folder when it can be written to (a log is
// saved into the shown folder); otherwise the last folder used, when it still exists; otherwise
// the per-user data folder, created on first use. "" when the program folder is "".
QString browserStartFolder(const QString &programFolder, const UserSettings &settings);

} // namespace tq
