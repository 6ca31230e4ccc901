// SPDX-License-Identifier: GPL-3.0-or-later
// The tool on a full disk and with nowhere to write: every failure is reported with the file
// and its cause, an existing file is left as it was, and a download goes somewhere or says
// that nothing was written.
#include "common/FullDisk.h"
#include "common/ProgramRun.h"
#include "ecusim/EcuProcess.h"

#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;
using tq::test::FullDisk;
using tq::testing::EcuProcess;

namespace {

using Run = tq::testing::ProgramRun;

// No limit when limit is 0. The per-user data and temporary folders are the test's own.
Run cli(const QStringList &args, const QString &home, rlim_t limit = 0)
{
    // Qt takes the data folder from XDG_DATA_HOME and the temporary folder from TMPDIR on Unix.
    // With both under home, a test decides whether each can be used and can look for files left in
    // them. Neither is created here.
    QProcessEnvironment env = tq::testing::programEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    return tq::testing::runProgram(QStringLiteral(TQ_CLI_PATH), args, env, 120000,
                                   [limit](QProcess &p) {
                                       if (limit > 0)
                                           FullDisk::limitChild(p, limit);
                                   });
}

// A file that cannot be opened gives a marker text instead of an empty array, so a lost file is
// not mistaken for an empty one.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Replaces whatever the file held. The file is closed on return, so a program started next reads
// all of it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The rows are computed from their index, so every run writes the same log: row 0 is record 1 at
// 0.2 s with 1000 rpm, row 24 is record 25 at 5.0 s with 1888 rpm. The modulo keeps RPM within
// 1000 to 6999 and TPS within 0 to 99. The function returns void because QVERIFY leaves by a plain
// return; a failure here marks the test failed but does not stop the caller.
void writeLog(const QString &path, int rows)
{
    LogTable t;
    for (int i = 0; i < rows; ++i) {
        const auto r = t.insert();
        t.setInt(r, LogTable::RecordNumber, i + 1);
        t.setFloat(r, LogTable::LogTime, (i + 1) / 5.0);
        t.setInt(r, LogTable::RPM, 1000 + (i * 37) % 6000);
        t.setFloat(r, LogTable::TPS, (i * 7) % 100);
        t.setFloat(r, LogTable::FR1, 11 + (i % 40) / 10.0);
    }
    t.post();
    QVERIFY(DataLogData().saveToFile(t, path).ok());
}

// Gives -1 for a log that cannot be read, which no real row count equals.
qsizetype rowsOf(const QString &path)
{
    LogTable t;
    return DataLogData().readLogFile(t, path).ok() ? t.recordCount() : -1;
}

// Every file under folder, recursively.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    // Hidden entries are included so that a leftover with a dot name is found too. Without
    // NoDotAndDotDot the recursion would enter "." and never end.
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            out += filesUnder(info.filePath());
        else
            out << info.filePath();
    }
    return out;
}

} // namespace

// Each test has its own temporary folder and passes it to cli() as home, so the fallback folders
// lie inside it and the tests share nothing. A failed save is judged by the exit code, by the
// message and by what is on the disk afterwards.
class TestCliSaving : public QObject {
    Q_OBJECT
private slots:
    // Each command writes over a good file on a disk that fills up before its last bytes.
    void aFullDiskFailsAndKeepsTheOldFile_data()
    {
        QTest::addColumn<QStringList>("args"); // LOG and OUT stand for the files
        // The limit has to be smaller than the finished output, or the command would succeed. The
        // table has few cells and needs the smallest one.
        QTest::addColumn<int>("limit");
        QTest::newRow("convert to csv")
            << QStringList{"--yes", "convert", "LOG", "-o", "OUT.csv"} << 512;
        QTest::newRow("convert to tlg")
            << QStringList{"--yes", "convert", "LOG", "-o", "OUT.tlg"} << 512;
        QTest::newRow("table") << QStringList{"--yes", "table",   "LOG",         "--x",
                                              "RPM",   "--xbins", "0:8000:1000", "--z",
                                              "TPS",   "-o",      "OUT.csv"}
                               << 16;
#ifdef TQ_CLI_PLOT
        for (const char *kind : {"png", "svg", "pdf"})
            QTest::addRow("plot to %s", kind)
                << QStringList{"--yes",  "plot",   "LOG", "-o", QStringLiteral("OUT.") + kind,
                               "--size", "800x500"}
                << 4096;
#endif
    }
    void aFullDiskFailsAndKeepsTheOldFile()
    {
        QFETCH(QStringList, args);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeLog(log, 25);
        QString out;
        // The placeholders are replaced in place: LOG becomes the log's path, and OUT.csv becomes
        // old.csv in the test folder, which is also kept in out for the checks. The extension has
        // to survive, since it alone tells the two convert commands apart.
        for (QString &a : args) {
            if (a == "LOG")
                a = log;
            else if (a.startsWith("OUT"))
                a = out = dir.filePath(a.replace("OUT", "old"));
        }
        QVERIFY(writeFile(out, "a good old file\n"));
        const Run r = cli(args, dir.path(), rlim_t(limit));
        QVERIFY2(r.exitCode != 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(out) && r.err.contains(tq::test::kFileTooLarge), qPrintable(r.err));
        // "Unknown error" is what a Qt file device reports when it holds no error text, so finding
        // it would mean the real cause was lost on the way.
        QVERIFY2(!r.err.contains("Unknown error") && !r.err.contains("exported"),
                 qPrintable(r.err));
        QCOMPARE(contentOf(out), QByteArray("a good old file\n"));
        // The names come sorted, old.* before run.tlg. Any third name would be a partly written
        // file left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QFileInfo(out).fileName(), "run.tlg"}));

        // With room the same command writes the file.
        const Run ok = cli(args, dir.path());
        // This shows that the failure above came from the limit and not from the arguments.
        QVERIFY2(ok.exitCode == 0, qPrintable(ok.err));
        QVERIFY(contentOf(out) != QByteArray("a good old file\n"));
    }

    void aDownloadOnAFullDiskWritesNothingAndSaysSo()
    {
        EcuProcess ecu({"--records", "600", "--seed", "3"});
        const QString dev = ecu.device();
        QVERIFY(!dev.isEmpty());
        QTemporaryDir dir;
        const QString file = dir.filePath("run.tlg");
        QVERIFY(writeFile(file, "the last download"));
        // The limit holds for every file the tool writes, so the fallback folders cannot take the
        // log either. That is why the message must be that nothing was written.
        const Run r = cli({"--yes", "--device", dev, "download", "-o", file}, dir.path(), 16384);
        QVERIFY2(r.exitCode != 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(file) && r.err.contains(tq::test::kFileTooLarge),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains("nothing was written"), qPrintable(r.err));
        QVERIFY2(!r.err.contains("records written"), qPrintable(r.err));
        QCOMPARE(contentOf(file), QByteArray("the last download"));
        // The search includes the data and temporary folders under home, so a partial log in
        // either would show.
        QCOMPARE(filesUnder(dir.path()), QStringList{file});
    }

    void aDownloadThatCannotGoWhereAskedGoesToTheDataFolderThenTheTemporaryFolder()
    {
        EcuProcess ecu({"--records", "40", "--seed", "5"});
        const QString dev = ecu.device();
        QVERIFY(!dev.isEmpty());
        QTemporaryDir dir;
        // A folder under the name: the question is answered, and only the save fails.
        const QString target = dir.filePath("run.tlg");
        QVERIFY(QDir().mkpath(target));

        Run r = cli({"--yes", "--device", dev, "download", "-o", target}, dir.path());
        QVERIFY2(r.exitCode != 0, qPrintable(r.err));
        // The path is captured from the message because the tool chooses the file name itself. The
        // same pattern serves both runs below.
        const QRegularExpression savedTo(QStringLiteral("the download was saved to (.*) instead"));
        QRegularExpressionMatch m = savedTo.match(r.err);
        QVERIFY2(m.hasMatch(), qPrintable(r.err));
        const QString inData = m.captured(1);
        QVERIFY2(inData.startsWith(dir.filePath("data/")), qPrintable(inData));
        QVERIFY(QFileInfo(inData).fileName().startsWith("tarnquillo-"));
        QCOMPARE(rowsOf(inData), 41); // 40 records and the blank one that ends the log
        QVERIFY(r.err.contains(target));

        // No data folder to be had (its place is taken by a file): the temporary folder.
        QVERIFY(QDir(dir.filePath("data")).removeRecursively());
        QVERIFY(QDir().mkpath(dir.filePath("tmp")));
        // A plain file in the folder's place makes creating it fail for any user, whereas removed
        // permissions would not stop root. The old folder must be gone before this can be written.
        QVERIFY(writeFile(dir.filePath("data"), "not a folder"));
        r = cli({"--yes", "--device", dev, "download", "-o", target}, dir.path());
        QVERIFY2(r.exitCode != 0, qPrintable(r.err));
        m = savedTo.match(r.err);
        QVERIFY2(m.hasMatch(), qPrintable(r.err));
        const QString inTemp = m.captured(1);
        QVERIFY2(inTemp.startsWith(dir.filePath("tmp/tarnquillo-")), qPrintable(inTemp));
        // The first download left the logger's records in place, so the second gives the same 41
        // rows.
        QCOMPARE(rowsOf(inTemp), 41);
        // A temporary folder is usually shared between users, so only the owner may read the log.
        QCOMPARE(QFileInfo(inTemp).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }

    void aDownloadNeverWritesThroughALinkPlantedInTheTemporaryFolder()
    {
        EcuProcess ecu({"--records", "20", "--seed", "9"});
        const QString dev = ecu.device();
        QVERIFY(!dev.isEmpty());
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("tmp")));
        // Together with the folder made under run.tlg below, this closes the first two places and
        // forces the save into the temporary folder, where the links are.
        QVERIFY(writeFile(dir.filePath("data"), "not a folder"));
        const QString victim = dir.filePath("victim");
        QVERIFY(writeFile(victim, "precious"));
        // Links under every name of the next minute that a time-stamped name could take.
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 60; ++s)
            QVERIFY(QFile::link(
                victim, dir.filePath(QStringLiteral("tmp/tarnquillo-%1.tlg")
                                         .arg(now.addSecs(s).toString("yyyyMMdd-HHmmss")))));
        QVERIFY(QDir().mkpath(dir.filePath("run.tlg")));
        const Run r =
            cli({"--yes", "--device", dev, "download", "-o", dir.filePath("run.tlg")}, dir.path());
        // Checked first because an untouched victim proves something only if the fallback save
        // really took place.
        QVERIFY2(r.err.contains("the download was saved to"), qPrintable(r.err));
        QCOMPARE(contentOf(victim), QByteArray("precious"));
    }

    // The port of the settings file is where the link goes, so a file not read is said before
    // the default port is tried.
    void aSettingsFileThatCannotBeReadIsSaid_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a folder; "-": no file at all
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << QByteArray("-") << "it does not exist";
        // The length is given because the text holds zero bytes, at the first of which the array
        // would otherwise end: 2 bytes of byte order mark and 7 characters of 2 bytes make 16.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0C\0O\0M\0M\0S\0]\0", 16)
                                << "it is UTF-16 text; save it as UTF-8 text";
        QTest::newRow("a folder") << QByteArray() << "it is a folder";
    }
    void aSettingsFileThatCannotBeReadIsSaid()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString ini = dir.filePath("mine.ini");
        if (content.isEmpty())
            QVERIFY(QDir().mkpath(ini));
        else if (content != "-")
            QVERIFY(writeFile(ini, content));
        const Run r = cli({"--settings", ini, "status"}, dir.path());
        QVERIFY(r.exitCode != 0);
        // The message must come before anything the link attempt prints. Both values go in by one
        // arg() call, so a percent sign in the path is not taken for a placeholder.
        QVERIFY2(r.err.startsWith(QStringLiteral("The settings file \"%1\" was not read: %2. The "
                                                 "default settings are used.\n")
                                      .arg(ini, why)),
                 qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliSaving)
#include "tst_CliSaving.moc"
