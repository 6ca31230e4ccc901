// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tq {

// A marker on a log: a moment (seconds of LogTime) and the user's note about it.
struct LogMarker {
    double time = 0.0;
    QString note;
    bool operator==(const LogMarker &) const = default;
};

// Markers live beside the log in NAME.TLG.notes, a small JSON file, so that the log file stays
// what other readers expect:
//   {
//       "markers": [
//           {
//               "note": "knock here",
//               "time": 12.5
//           }
//       ],
//       "version": 1
//   }
// Markers are kept in time order (equal times in the order given).

// The notes file of a log: its name with ".notes" added.
QString logNotesFileName(const QString &logFileName);

// The JSON text of the markers, and the markers of a JSON text. A text that is not such a
// document gives false and the reason (without the file name).
QByteArray logNotesToJson(const QList<LogMarker> &markers);
[[nodiscard]] bool logNotesFromJson(const QByteArray &json, QList<LogMarker> &markers,
                                    QString *reason);

// Reads the markers of a log. No notes file means no markers (true). A notes file that cannot
// be read or understood gives false, no markers and one message to show, which also says what
// a save of markers will do with that file: the log itself opens as usual.
[[nodiscard]] bool readLogNotes(const QString &logFileName, QList<LogMarker> &markers,
                                QString *error);

// Writes the markers of a log beside it, through a temporary file renamed over the old one.
// With no markers the notes file is removed, so that a log saved over another one does not
// take on the old markers. The log file is not touched. A notes file there that cannot be read
// is never written over or removed: a damaged one is first renamed NAME.TLG.notes.bad (or
// .bad.2, ...); over one of a newer version nothing is saved, and error says so.
[[nodiscard]] bool writeLogNotes(const QString &logFileName, const QList<LogMarker> &markers,
                                 QString *error);

// A log saved under a new name: its markers go with it (written beside the new name; none
// there removes a stale notes file). The same as writeLogNotes, named for the caller's intent.
[[nodiscard]] inline bool saveLogNotesAs(const QString &newLogFileName,
                                         const QList<LogMarker> &markers, QString *error)
{
    return writeLogNotes(newLogFileName, markers, error);
}

// A log file copied on disk: the notes file copied beside the copy (removed there when the
// source has none). A source notes file that cannot be read is an error, and nothing changes.
[[nodiscard]] bool copyLogNotes(const QString &fromLogFileName, const QString &toLogFileName,
                                QString *error);

} // namespace tq
