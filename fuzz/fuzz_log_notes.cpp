// SPDX-License-Identifier: GPL-3.0-or-later
// Notes file reader: any bytes give markers or a reason, never a crash. Markers read are in
// time order with finite times, and written back they read as the same markers, times to the
// bit. As a file beside a log, the bytes read the same way; a marker saved then never loses a
// file that could not be read: it is kept as NAME.notes.bad, or (a newer version) nothing is
// saved and it stays as it was.
#include "store/LogNotes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    check(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

bool sameTimes(const QList<tq::LogMarker> &a, const QList<tq::LogMarker> &b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
               return std::bit_cast<std::uint64_t>(x.time) == std::bit_cast<std::uint64_t>(y.time);
           });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<tq::LogMarker> markers;
    QString reason;
    const bool ok = tq::logNotesFromJson(bytes, markers, &reason);
    if (!ok)
        check(!reason.isEmpty() && markers.isEmpty());
    if (ok) {
        check(std::is_sorted(markers.begin(), markers.end(),
                             [](const auto &a, const auto &b) { return a.time < b.time; }));
        check(std::all_of(markers.begin(), markers.end(),
                          [](const auto &m) { return std::isfinite(m.time); }));
        QList<tq::LogMarker> again;
        QString why;
        check(tq::logNotesFromJson(tq::logNotesToJson(markers), again, &why));
        check(sameTimes(markers, again));
        for (qsizetype i = 0; i < markers.size(); ++i)
            check(!markers[i].note.isValidUtf16() || markers[i].note == again[i].note);
    }

    // In memory where the system offers it: a disk write per input would set the pace.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/tq-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/tq-fuzz-XXXXXX"));
    const QString log = dir.filePath(QStringLiteral("run.tlg"));
    const QString notes = tq::logNotesFileName(log);
    for (const QString &stale : {notes, notes + QStringLiteral(".bad")})
        QFile::remove(stale);
    {
        QFile f(notes);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(bytes) == bytes.size());
    }
    QList<tq::LogMarker> fromFile;
    QString error;
    check(tq::readLogNotes(log, fromFile, &error) == ok);
    check(ok ? sameTimes(fromFile, markers) : !error.isEmpty() && fromFile.isEmpty());

    const QList<tq::LogMarker> fresh = {{1.5, QStringLiteral("fuzz")}};
    const bool saved = tq::writeLogNotes(log, fresh, &error);
    if (ok) {
        check(saved);
    } else if (saved) {
        check(contentOf(notes + QStringLiteral(".bad")) == bytes);
    } else {
        check(contentOf(notes) == bytes);
    }
    if (saved) {
        QList<tq::LogMarker> back;
        check(tq::readLogNotes(log, back, &error));
        check(back == fresh);
    }
    return 0;
}
