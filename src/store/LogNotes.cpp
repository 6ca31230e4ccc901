// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LogNotes.h"

#include "common/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Keeps the markers of a log in a JSON file beside it, parsing that file on load and rebuilding it
// whole on save. Reading and saving both go through loadNotes, which sorts what it finds into one
// of four states; that state decides whether markers are returned and whether a save may go on. A
// save first calls keepUnreadableNotes, and only when that succeeds does it remove or replace the
// file. Failures come back as false with a text for the user, and nothing is held between calls.
constexpr int kNotesVersion = 1;
// Doubles as a signal: loadNotes compares the reason with this text to tell Newer from Damaged, so
// no other failure may use the same words.
constexpr auto kNewerVersion = "it was written by a newer version of the program";

// Missing and Read let a save go on, Newer stops it, and Damaged makes it rename the file first.
enum class NotesState { Missing, Read, Newer, Damaged };

void sortByTime(QList<LogMarker> &markers)
{
    std::stable_sort(markers.begin(), markers.end(),
                     [](const LogMarker &a, const LogMarker &b) { return a.time < b.time; });
}

} // namespace

QString logNotesFileName(const QString &logFileName)
{
    return logFileName + QStringLiteral(".notes");
}

// Sorts a copy, so the caller's list keeps its order.
QByteArray logNotesToJson(const QList<LogMarker> &markers)
{
    QList<LogMarker> sorted = markers;
    sortByTime(sorted);
    QJsonArray list;
    for (const LogMarker &m : sorted)
        list.append(
            QJsonObject{{QStringLiteral("time"), m.time}, {QStringLiteral("note"), m.note}});
    const QJsonObject root{{QStringLiteral("version"), kNotesVersion},
                           {QStringLiteral("markers"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Entries are gathered in a local list and handed over only at the end, so one bad entry leaves
// markers empty rather than half filled.
bool logNotesFromJson(const QByteArray &json, QList<LogMarker> &markers, QString *reason)
{
    markers.clear();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // The parser counts bytes from 0 and the message from 1: an error at offset 0 is shown as byte
    // 1.
    if (parseError.error != QJsonParseError::NoError) {
        *reason = QStringLiteral("it is not JSON (%1 at byte %2)")
                      .arg(parseError.errorString())
                      .arg(parseError.offset + 1);
        return false;
    }
    if (!doc.isObject() || !doc.object().value(u"markers").isArray()) {
        *reason = QStringLiteral("it has no list of markers");
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonValue version = root.value(u"version");
    // A document without a version is accepted. With kNotesVersion at 1, a version of 1 passes,
    // while 2 or a version that is not a number counts as newer.
    if (!version.isUndefined() && (!version.isDouble() || version.toDouble() > kNotesVersion)) {
        *reason = QString::fromLatin1(kNewerVersion);
        return false;
    }
    QList<LogMarker> out;
    const QJsonArray list = root.value(u"markers").toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list.at(i).toObject();
        const QJsonValue time = o.value(u"time");
        const QJsonValue note = o.value(u"note");
        // toObject() gives an empty object for an entry of another type, hence the separate
        // isObject() test. A missing note is allowed and becomes an empty text.
        if (!list.at(i).isObject() || !time.isDouble() || !std::isfinite(time.toDouble()) ||
            !(note.isString() || note.isUndefined())) {
            *reason = QStringLiteral("marker %1 has no time in seconds or a note that is not text")
                          .arg(i + 1);
            return false;
        }
        out.append({time.toDouble(), note.toString()});
    }
    // The file may list its markers in any order, for instance after editing by hand.
    sortByTime(out);
    markers = out;
    return true;
}

namespace {

NotesState loadNotes(const QString &name, QList<LogMarker> &markers, QString *reason)
{
    markers.clear();
    QFile file(name);
    // exists() follows links, so a link whose target is gone looks absent. The isSymLink() test
    // sends it on to open(), whose failure makes it Damaged instead of Missing.
    if (!file.exists() && !QFileInfo(name).isSymLink())
        return NotesState::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return NotesState::Damaged;
    }
    const QByteArray json = file.readAll();
    // readAll() returns whatever it got before a failure, so without this test a partial read
    // would be judged as JSON.
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return NotesState::Damaged;
    }
    if (logNotesFromJson(json, markers, reason))
        return NotesState::Read;
    return *reason == QLatin1String(kNewerVersion) ? NotesState::Newer : NotesState::Damaged;
}

// Where a notes file that cannot be read is kept: NAME.notes.bad, or the first of
// NAME.notes.bad.2, .3, ... that is free, so that an earlier one is not lost either.
QString badNotesFileName(const QString &name)
{
    const QString bad = name + QStringLiteral(".bad");
    QString candidate = bad;
    // With .bad and .bad.2 taken, n reaches 3 and .bad.3 is returned. A dangling link also counts
    // as taken.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = bad + u'.' + QString::number(n);
    return candidate;
}

// A notes file that cannot be read is never written over nor removed: one of a newer version
// is left for that version (and nothing is saved), a damaged one is kept under another name.
bool keepUnreadableNotes(const QString &name, QString *error)
{
    QList<LogMarker> old;
    QString reason;
    // Only the state and the reason matter here; the markers loaded into old are dropped.
    switch (loadNotes(name, old, &reason)) {
    case NotesState::Missing:
    case NotesState::Read:
        return true;
    case NotesState::Newer:
        *error = QStringLiteral("The markers are not saved: %1 was written by a newer version "
                                "of the program and is left as it is.")
                     .arg(name);
        return false;
    case NotesState::Damaged:
        break;
    }
    const QString bad = badNotesFileName(name);
    // QFile::rename does not overwrite, so if the chosen name has been taken meanwhile the save
    // stops here.
    if (!QFile::rename(name, bad)) {
        *error = QStringLiteral("The markers are not saved: %1 cannot be read (%2) and cannot "
                                "be kept as %3.")
                     .arg(name, reason, bad);
        return false;
    }
    return true;
}

} // namespace

bool readLogNotes(const QString &logFileName, QList<LogMarker> &markers, QString *error)
{
    const QString name = logNotesFileName(logFileName);
    QString reason;
    const NotesState state = loadNotes(name, markers, &reason);
    if (state == NotesState::Missing || state == NotesState::Read)
        return true;
    // Only predicts the name: nothing is renamed on reading, and a later save looks for a free
    // name again.
    const QString then = state == NotesState::Newer
                             ? QStringLiteral("markers are not saved over that file")
                             : QStringLiteral("that file will be kept as %1 when markers are saved")
                                   .arg(QFileInfo(badNotesFileName(name)).fileName());
    *error = QStringLiteral("The markers of %1 cannot be read from %2: %3. The log is shown "
                            "without markers; %4.")
                 .arg(QFileInfo(logFileName).fileName(), QFileInfo(name).fileName(), reason, then);
    return false;
}

bool writeLogNotes(const QString &logFileName, const QList<LogMarker> &markers, QString *error)
{
    const QString name = logNotesFileName(logFileName);
    // Must come before the empty case too, or clearing the markers would delete a damaged file
    // instead of keeping it.
    if (!keepUnreadableNotes(name, error))
        return false;
    if (markers.isEmpty()) {
        QFile stale(name);
        // Having no file to remove is a success, as when a damaged one has just been renamed away.
        if (stale.exists() && !stale.remove()) {
            *error = QStringLiteral("Cannot remove the old markers file %1: %2.")
                         .arg(name, stale.errorString());
            return false;
        }
        return true;
    }
    if (QString cause; !saveWholeFile(name, logNotesToJson(markers), &cause)) {
        *error = QStringLiteral("Cannot write the markers to %1: %2.").arg(name, cause);
        return false;
    }
    return true;
}

// Goes through the parsed markers, not the bytes, so the copy is sorted and holds only the fields
// this code knows. An empty source list reaches the branch of writeLogNotes that removes the
// target's notes.
bool copyLogNotes(const QString &fromLogFileName, const QString &toLogFileName, QString *error)
{
    QList<LogMarker> markers;
    if (!readLogNotes(fromLogFileName, markers, error))
        return false;
    return writeLogNotes(toLogFileName, markers, error);
}

} // namespace tq
