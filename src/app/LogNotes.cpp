// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogNotes.h"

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

// Keeps a log's markers in a JSON file beside the log. Writing sorts a copy of the list by time
// and saves it whole; reading checks the document piece by piece and hands over the markers only
// once each one has passed. A log without markers has no notes file, so a missing file reads as an
// empty list and writing an empty list removes the file. Copying is a read followed by a write,
// and so follows the same rules.
constexpr int kNotesVersion = 1;

void sortByTime(QList<LogMarker> &markers)
{
    // The stable sort keeps markers with equal times in the order they were given, so saving and
    // loading again does not shuffle them.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const LogMarker &a, const LogMarker &b) { return a.time < b.time; });
}

} // namespace

QString logNotesFileName(const QString &logFileName)
{
    return logFileName + QStringLiteral(".notes");
}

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

// On failure markers is left empty and *reason is set, so reason must not be null. The reason is a
// clause without a full stop, because readLogNotes puts it in the middle of a sentence.
bool logNotesFromJson(const QByteArray &json, QList<LogMarker> &markers, QString *reason)
{
    markers.clear();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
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
    // A file without a version is accepted. A version of 1 or less passes; 2, or a version that is
    // not a number, is refused before any marker is looked at.
    if (!version.isUndefined() && (!version.isDouble() || version.toDouble() > kNotesVersion)) {
        *reason = QStringLiteral("it was written by a newer version of the program");
        return false;
    }
    QList<LogMarker> out;
    const QJsonArray list = root.value(u"markers").toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list.at(i).toObject();
        const QJsonValue time = o.value(u"time");
        const QJsonValue note = o.value(u"note");
        // toObject() gives an empty object for an entry of another type, hence the separate
        // isObject() test. The time must be finite because the sort compares times. A missing note
        // is allowed and becomes empty text.
        if (!list.at(i).isObject() || !time.isDouble() || !std::isfinite(time.toDouble()) ||
            !(note.isString() || note.isUndefined())) {
            *reason = QStringLiteral("marker %1 has no time in seconds or a note that is not text")
                          .arg(i + 1);
            return false;
        }
        out.append({time.toDouble(), note.toString()});
    }
    sortByTime(out);
    markers = out;
    return true;
}

bool readLogNotes(const QString &logFileName, QList<LogMarker> &markers, QString *error)
{
    markers.clear();
    const QString name = logNotesFileName(logFileName);
    QFile file(name);
    if (!file.exists())
        return true;
    QString reason;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        const QByteArray json = file.readAll();
        // readAll() has no error result of its own, so the file's error state is checked before
        // the bytes are parsed; otherwise a failed read would be reported as bad JSON.
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        else if (logNotesFromJson(json, markers, &reason))
            return true;
    }
    *error = QStringLiteral("The markers of %1 cannot be read from %2: %3. The log is shown "
                            "without markers.")
                 .arg(QFileInfo(logFileName).fileName(), QFileInfo(name).fileName(), reason);
    return false;
}

bool writeLogNotes(const QString &logFileName, const QList<LogMarker> &markers, QString *error)
{
    const QString name = logNotesFileName(logFileName);
    // With no markers an existing notes file must go, or the next read would bring the old markers
    // back.
    if (markers.isEmpty()) {
        QFile stale(name);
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

bool copyLogNotes(const QString &fromLogFileName, const QString &toLogFileName, QString *error)
{
    // When the source has no notes, the list is empty and the write removes a notes file already
    // beside the target, so the target never keeps markers of another log.
    QList<LogMarker> markers;
    if (!readLogNotes(fromLogFileName, markers, error))
        return false;
    return writeLogNotes(toLogFileName, markers, error);
}

} // namespace tq
