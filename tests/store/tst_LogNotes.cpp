// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LogNotes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <bit>

using namespace tq;

namespace {

// Checks how the markers of a log are kept in a JSON file beside it: written, read back, saved
// under a new name, copied, and protected when the file is damaged or comes from a newer version.
// The tests work in temporary directories of their own, plant files with writeAll, call the store
// functions and compare the bytes on disk through readAll. kMarkers and kJson belong together: the
// second is the exact file expected for the first, so a change to one needs the same change to the
// other. The functions take the path of the log and derive the name of the notes file from it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives a text of its own, so a failed comparison tells it apart
    // from a file that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY and QCOMPARE return from the function they stand in, so a failed write is recorded as a
// failure but ends this helper, not the test that called it.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Markers out of order, a note in UTF-8 with quotes, an empty note and a time of thirds.
const QList<LogMarker> kMarkers = {
    {12.5, QStringLiteral("knock here")},
    {0.30000000000000004, QString::fromUtf8("wheelspin \"2nd\" \xC3\xBC")},
    {1.0 / 3.0, QString()},
};

const QByteArray kJson = "{\n"
                         "    \"markers\": [\n"
                         "        {\n"
                         "            \"note\": \"wheelspin \\\"2nd\\\" \xC3\xBC\",\n"
                         "            \"time\": 0.30000000000000004\n"
                         "        },\n"
                         "        {\n"
                         "            \"note\": \"\",\n"
                         "            \"time\": 0.3333333333333333\n"
                         "        },\n"
                         "        {\n"
                         "            \"note\": \"knock here\",\n"
                         "            \"time\": 12.5\n"
                         "        }\n"
                         "    ],\n"
                         "    \"version\": 1\n"
                         "}\n";

} // namespace

class TestLogNotes : public QObject {
    Q_OBJECT

private slots:
    void jsonRoundTrip()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("RUN1.TLG");
        // The length is given because the bytes hold a zero: 11 letters and spaces plus three
        // control bytes make 14, and without it the array would end at the zero.
        writeAll(log, QByteArray("not touched\0\1\2", 14));
        QString error;
        QVERIFY2(writeLogNotes(log, kMarkers, &error), qPrintable(error));
        QCOMPARE(logNotesFileName(log), dir.filePath("RUN1.TLG.notes"));
        QCOMPARE(readAll(dir.filePath("RUN1.TLG.notes")), kJson);
        QCOMPARE(readAll(log), QByteArray("not touched\0\1\2", 14));
        // Only the log and its notes: the temporary file was renamed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{"RUN1.TLG", "RUN1.TLG.notes"}));

        QList<LogMarker> read;
        QVERIFY2(readLogNotes(log, read, &error), qPrintable(error));
        // By time the order is 0.30000000000000004, 0.3333333333333333, 12.5, which are the
        // entries 1, 2 and 0 of kMarkers.
        const QList<LogMarker> sorted = {kMarkers[1], kMarkers[2], kMarkers[0]};
        QCOMPARE(read.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // QCOMPARE on doubles allows a small relative difference, so the bits are compared to
            // show that a time survives the text form exactly.
            QCOMPARE(std::bit_cast<quint64>(read[i].time), std::bit_cast<quint64>(sorted[i].time));
            QCOMPARE(read[i].note, sorted[i].note);
        }
    }

    void aLogWithoutNotesHasNoMarkers()
    {
        QTemporaryDir dir;
        // The list starts with a marker in it, to show that reading replaces what the caller had
        // even when there is no notes file. A missing file counts as success with no error text.
        QList<LogMarker> read = {{1.0, QStringLiteral("left over")}};
        QString error;
        QVERIFY(readLogNotes(dir.filePath("plain.tlg"), read, &error));
        QVERIFY(read.isEmpty());
        QVERIFY(error.isEmpty());
    }

    void saveAsCarriesTheNotes()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("first.tlg");
        const QString second = dir.filePath("second.tlg");
        QString error;
        QVERIFY(writeLogNotes(first, kMarkers, &error));
        // The markers in memory go with the new name; the old file keeps its own.
        QVERIFY2(saveLogNotesAs(second, kMarkers, &error), qPrintable(error));
        QCOMPARE(readAll(second + ".notes"), kJson);
        QCOMPARE(readAll(first + ".notes"), kJson);

        // A copy on disk takes the notes file along.
        const QString third = dir.filePath("third.tlg");
        QVERIFY2(copyLogNotes(first, third, &error), qPrintable(error));
        QCOMPARE(readAll(third + ".notes"), kJson);

        // Saving a log without markers over one that had them leaves no stale notes.
        QVERIFY2(saveLogNotesAs(second, {}, &error), qPrintable(error));
        QVERIFY(!QFile::exists(second + ".notes"));
        // The source has no notes here, while third still has those copied above. The copy must
        // succeed and remove them, or the markers of another log would appear with third.
        QVERIFY2(copyLogNotes(dir.filePath("none.tlg"), third, &error), qPrintable(error));
        QVERIFY(!QFile::exists(third + ".notes"));
    }

    void aCorruptNotesFileGivesOneMessage_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        const QString start =
            QStringLiteral("The markers of RUN.TLG cannot be read from RUN.TLG.notes: ");
        const QString end = QStringLiteral(". The log is shown without markers; that file will "
                                           "be kept as RUN.TLG.notes.bad when markers are saved.");
        // The text is 25 bytes long, so byte 26 in the message is the place just after its end,
        // counted from one.
        QTest::newRow("not JSON") << QByteArray("{\"markers\": [ {\"time\": 1,")
                                  << start + "it is not JSON (unterminated object at byte 26)" +
                                         end;
        QTest::newRow("no list") << QByteArray("[1, 2]")
                                 << start + "it has no list of markers" + end;
        // Markers are counted from one in the message. The first one has no note and is not the
        // one complained of; the second has a note but its time is a string.
        QTest::newRow("a time that is text")
            << QByteArray("{\"markers\": [{\"time\": 1}, {\"time\": \"2\", \"note\": \"x\"}]}")
            << start + "marker 2 has no time in seconds or a note that is not text" + end;
        // The list of markers is well formed, so the version alone causes the refusal. The ending
        // differs from the rows above: such a file is not to be set aside as .bad, because markers
        // are not saved over it at all.
        QTest::newRow("newer version")
            << QByteArray("{\"version\": 2, \"markers\": []}")
            << start + "it was written by a newer version of the program. The log is shown without "
                       "markers; markers are not saved over that file.";
    }

    void aCorruptNotesFileGivesOneMessage()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString log = dir.filePath("RUN.TLG");
        // The log itself is not created, only its notes, so these checks rest on the notes file
        // alone.
        writeAll(log + ".notes", json);
        QList<LogMarker> read = {{1.0, QStringLiteral("left over")}};
        QString error;
        QVERIFY(!readLogNotes(log, read, &error));
        QCOMPARE(error, message);
        QVERIFY(read.isEmpty());
        // Copying refuses rather than spreading a file nobody can read.
        QVERIFY(!copyLogNotes(log, dir.filePath("COPY.TLG"), &error));
        QVERIFY(!QFile::exists(dir.filePath("COPY.TLG.notes")));
    }

    // Two good markers and a bad one: the next marker saved must not replace them.
    void aDamagedNotesFileIsKeptAsBadWhenMarkersAreSaved()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        // The third marker has a text for its time, which is enough to make the whole file
        // unreadable. Replacing it outright would lose the two good markers, so its bytes must
        // turn up unchanged under the .bad name.
        const QByteArray damaged = "{\"version\": 1, \"markers\": [{\"time\": 1, \"note\": \"a\"}, "
                                   "{\"time\": 2, \"note\": \"b\"}, {\"time\": \"x\"}]}";
        writeAll(log + ".notes", damaged);
        QList<LogMarker> read;
        QString error;
        QVERIFY(!readLogNotes(log, read, &error));
        QVERIFY2(error.endsWith("that file will be kept as run.tlg.notes.bad when markers are "
                                "saved."),
                 qPrintable(error));

        const QList<LogMarker> fresh = {{3.5, QStringLiteral("new")}};
        QVERIFY2(writeLogNotes(log, fresh, &error), qPrintable(error));
        QCOMPARE(readAll(log + ".notes.bad"), damaged);
        QVERIFY(readLogNotes(log, read, &error));
        QCOMPARE(read, fresh);

        // A second damaged file does not replace the first one kept.
        writeAll(log + ".notes", "not json");
        QVERIFY(!readLogNotes(log, read, &error));
        // The name .bad is taken by the first damaged file, so the message must already announce
        // the next free one, .bad.2, before anything is saved.
        QVERIFY2(error.endsWith("kept as run.tlg.notes.bad.2 when markers are saved."),
                 qPrintable(error));
        // Removing every marker keeps the damaged file too.
        QVERIFY2(writeLogNotes(log, {}, &error), qPrintable(error));
        QCOMPARE(readAll(log + ".notes.bad"), damaged);
        QCOMPARE(readAll(log + ".notes.bad.2"), QByteArray("not json"));
        QVERIFY(!QFile::exists(log + ".notes"));
    }

    void aNotesFileOfANewerVersionIsNeverWrittenOver_data()
    {
        QTest::addColumn<bool>("withMarkers");
        QTest::newRow("a marker") << true;
        // Without markers the usual step is to delete the notes file, so this row guards against
        // losing a newer file by deletion rather than by overwriting.
        QTest::newRow("no markers left") << false;
    }
    void aNotesFileOfANewerVersionIsNeverWrittenOver()
    {
        QFETCH(bool, withMarkers);
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        const QByteArray newer = "{\"version\": 2, \"markers\": [], \"ranges\": [1, 2]}";
        writeAll(log + ".notes", newer);
        QString error;
        const QList<LogMarker> markers =
            withMarkers ? QList<LogMarker>{{1.0, QStringLiteral("x")}} : QList<LogMarker>{};
        QVERIFY(!writeLogNotes(log, markers, &error));
        QCOMPARE(error, QStringLiteral("The markers are not saved: %1.notes was written by a "
                                       "newer version of the program and is left as it is.")
                            .arg(log));
        QCOMPARE(readAll(log + ".notes"), newer);
        // The listing shows that the refusal left nothing else behind, neither a .bad copy nor a
        // temporary file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.tlg.notes"});
    }
};

QTEST_GUILESS_MAIN(TestLogNotes)
#include "tst_LogNotes.moc"
