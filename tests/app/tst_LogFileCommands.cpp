// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedLink.h"
#include "common/FullDisk.h"

#include "app/LogDownload.h"
#include "app/LogFileCommands.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;

// Tests saving, reading and replacing log files by the outcomes, notices and flags they leave. The
// rule they share is that a failure changes nothing: the table shown, the file on disk and the
// LogUnsaved flag stay as they were, and the user gets one notice. mayReplaceLog relies on that
// flag, so a save that cleared it too early would let a log be lost without a question. Files live
// in temporary folders, which Qt removes when the test ends. The naming rules for saved files and
// recent-file labels are checked from tables.
class TstLogFileCommands : public QObject {
    Q_OBJECT
private slots:
    void savePathAppendsOrReplacesTheExtension_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/logs"
                               << "run1"
                               << "/logs/run1.TLG";
        // A dot and three letters at the end count as an extension and are replaced, so csv gives
        // way to TLG. An extension that is already tlg stays as typed, and two or four letters are
        // taken as part of the name.
        QTest::newRow("csv") << "/logs"
                             << "run1.csv"
                             << "/logs/run1.TLG";
        QTest::newRow("lower tlg") << "/logs"
                                   << "run1.tlg"
                                   << "/logs/run1.tlg";
        QTest::newRow("two letters") << "/logs"
                                     << "run1.ab"
                                     << "/logs/run1.ab.TLG";
        QTest::newRow("four letters") << "/logs"
                                      << "run1.tlgx"
                                      << "/logs/run1.tlgx.TLG";
        QTest::newRow("blanks kept") << "/logs"
                                     << " run1 "
                                     << "/logs/ run1 .TLG";
        // The rule looks at the name only: a dotted folder is never cut.
        QTest::newRow("dotted folder") << "/x.y"
                                       << "a"
                                       << "/x.y/a.TLG";
        // The name has only three characters, so there is no dot fourth from the end to find;
        // looking for one must not run past its start.
        QTest::newRow("short name") << "/logs"
                                    << ".ab"
                                    << "/logs/.ab.TLG";
    }
    void savePathAppendsOrReplacesTheExtension()
    {
        QFETCH(QString, folder);
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QCOMPARE(logSavePath(folder, typed), path);
    }

    void aFailedSaveKeepsTheFlagAndNamesTheFault()
    {
        QTemporaryDir dir;
        LogTable table;
        table.insert();
        table.post();
        // The first of the three flags is LogUnsaved; the list depends on the order of the
        // members.
        LogState state{true, false, false};
        testing::ScriptedPrompts prompts;
        // The parent folders are missing as well, so the file cannot be created and the save has
        // to fail.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
        QCOMPARE(saveLogFile(table, state, prompts, missing, QStringLiteral("x")),
                 SaveOutcome::Failed);
        QCOMPARE(prompts.notices.size(), 1);
        QVERIFY(prompts.notices.first() != QString::fromLatin1(kSaveComplete));
        QVERIFY(state.LogUnsaved);

        // The same table and state go to a folder that exists. Only now may the flag be cleared,
        // and the typed name x ends up as x.TLG.
        QCOMPARE(saveLogFile(table, state, prompts, dir.path(), QStringLiteral("x")),
                 SaveOutcome::Saved);
        QVERIFY(!state.LogUnsaved);
        LogTable back;
        QCOMPARE(readLogFile(back, state, prompts, dir.filePath(QStringLiteral("x.TLG"))),
                 ReadOutcome::Read);
        QCOMPARE(back.recordCount(), 1);
    }

    // Unix only: Windows has no file-size limit to make a disk fill up.
#ifdef TQ_TEST_FULL_DISK
    void aSaveOnAFullDiskKeepsTheOldFileAndTheLogUnsaved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.TLG"));
        LogTable old;
        old.insert();
        old.post();
        QVERIFY(DataLogData().saveToFile(old, path).ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        // Small enough for the file's buffer: only the last flush meets the full disk.
        LogTable table;
        // Thirty rows against the one row of the old file, so the new file is certain to need more
        // bytes than the limit set below allows.
        for (int i = 0; i < 30; ++i)
            table.setInt(table.insert(), LogTable::RecordNumber, i + 1);
        table.post();
        LogState state{true, false, false};
        testing::ScriptedPrompts prompts;
        // Starts as Saved, the opposite of what is expected, so the check below cannot pass unless
        // the call really returned Failed.
        SaveOutcome outcome = SaveOutcome::Saved;
        {
            // The limit is the size of the old file. The block keeps it to the one save, so that
            // the reads and checks that follow run without it.
            tq::test::FullDisk disk(rlim_t(before.size()));
            QVERIFY(disk.ok());
            outcome = saveLogFile(table, state, prompts, dir.path(), QStringLiteral("run"));
        }
        QCOMPARE(outcome, SaveOutcome::Failed);
        QCOMPARE(prompts.notices.size(), 1);
        const QString notice = prompts.notices.first();
        // One notice has to tell which file, what the system reported, and, as its last words,
        // that nothing was saved.
        QVERIFY2(notice.contains(path) && notice.contains(tq::test::kFileTooLarge) &&
                     notice.endsWith(QString::fromLatin1(kNothingSaved)),
                 qPrintable(notice));
        QVERIFY(state.LogUnsaved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();
        // Hidden files are listed too, so a temporary file left behind by the failed save would be
        // found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("run.TLG")});
        // Closing still asks about the unsaved log.
        prompts.answer = false;
        QVERIFY(!mayReplaceLog(state, prompts));
    }
#endif

    void readRefusesWhatIsNoLogFile()
    {
        QTemporaryDir dir;
        QFile other(dir.filePath(QStringLiteral("a.csv")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        LogTable table;
        LogState state;
        testing::ScriptedPrompts prompts;
        // A file with another extension and a folder are both turned away as NotALog. This is an
        // outcome without a notice, unlike a log that fails to load.
        QCOMPARE(readLogFile(table, state, prompts, other.fileName()), ReadOutcome::NotALog);
        QCOMPARE(readLogFile(table, state, prompts, dir.path()), ReadOutcome::NotALog);
        QVERIFY(prompts.notices.isEmpty());

        state.LogUnsaved = true;
        prompts.answer = false;
        QVERIFY(!mayReplaceLog(state, prompts));
        QCOMPARE(prompts.questions, QStringList{QString::fromLatin1(kReplaceQuestion)});
        state.LogUnsaved = false;
        // With nothing unsaved the answer is yes without a prompt, even though prompts.answer is
        // still false; the count of questions stays at one.
        QVERIFY(mayReplaceLog(state, prompts));
        QCOMPARE(prompts.questions.size(), 1);
    }

    void aLogCutShortIsReadWholeOrNotAtAll()
    {
        QTemporaryDir dir;
        LogTable source;
        for (int i = 0; i < 300; ++i) {
            const qsizetype row = source.insert();
            source.setInt(row, LogTable::RecordNumber, i + 1);
            // These values run from 4000 to 4299, so a row taken from the cut file could not be
            // mistaken for the 777 of the table shown.
            source.setInt(row, LogTable::RPM, 4000 + i);
            source.post();
        }
        const QString path = dir.filePath(QStringLiteral("cut.TLG"));
        QVERIFY(DataLogData().saveToFile(source, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Half of the file is still a plausible beginning with many whole rows. The load must not
        // hand over those it could read before the data ran out.
        QVERIFY(file.resize(file.size() / 2));
        file.close();

        LogTable shown;
        const qsizetype row = shown.insert();
        shown.setInt(row, LogTable::RecordNumber, 1);
        shown.setInt(row, LogTable::RPM, 777);
        shown.post();
        LogState state{true, false, false};
        testing::ScriptedPrompts prompts;
        QCOMPARE(readLogFile(shown, state, prompts, path), ReadOutcome::Failed);
        QCOMPARE(shown.recordCount(), 1);
        QCOMPARE(shown.intValue(0, LogTable::RPM), 777);
        // The log shown has not been replaced, so its unsaved state must survive the failed read.
        QVERIFY(state.LogUnsaved);
        QCOMPARE(prompts.notices.size(), 1);
        QVERIFY2(prompts.notices.first().endsWith(u'\n' + QDir::toNativeSeparators(path)),
                 qPrintable(prompts.notices.first()));
    }

    void recentLogsOfTheSameNameShowTheirFolders_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("labels");
        // The root of the current drive: "/" on Linux, "C:/" or the like on Windows.
        const QString r = QFileInfo(QStringLiteral("/")).absoluteFilePath();
        const auto folder = [&](const char *name) { return QDir::toNativeSeparators(r + name); };
        QTest::newRow("names apart")
            << QStringList{r + "logs/a.TLG", r + "logs/b.TLG"} << QStringList{"a.TLG", "b.TLG"};
        // Only the entries that share a name get their folder; b.TLG stays short although it is in
        // the same list. The order of the paths is kept.
        QTest::newRow("one name twice, a third apart")
            << QStringList{r + "day1/run.TLG", r + "logs/b.TLG", r + "day2/run.TLG"}
            << QStringList{"run.TLG (" + folder("day1") + ")", "b.TLG",
                           "run.TLG (" + folder("day2") + ")"};
        // Names that differ only in letter case count as the same, so both get a folder, while
        // each label keeps its own spelling.
        QTest::newRow("letter case apart only")
            << QStringList{r + "a/RUN.tlg", r + "b/run.TLG"}
            << QStringList{"RUN.tlg (" + folder("a") + ")", "run.TLG (" + folder("b") + ")"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void recentLogsOfTheSameNameShowTheirFolders()
    {
        QFETCH(QStringList, paths);
        QTEST(recentFileLabels(paths), "labels");
    }
};

QTEST_MAIN(TstLogFileCommands)
#include "tst_LogFileCommands.moc"
