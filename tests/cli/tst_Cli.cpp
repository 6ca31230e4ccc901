// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/EcuProcess.h"

#include "common/ExactDouble.h"
#include "common/ProgramRun.h"
#include "ecusim/EcuSimulator.h"
#include "export/ExportOptionsFile.h"
#include "export/ExportTestUtil.h"
#include "store/DataLogData.h"
#include "store/LogNotes.h"
#include "store/LogTable.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

using namespace tq;
using tq::testing::EcuProcess;

namespace {

using Run = tq::testing::ProgramRun;

// The tool's environment without logging rules of the caller's, so its output is its own.
QProcessEnvironment toolEnvironment(const QString &loggingRules = {})
{
    QProcessEnvironment env = tq::testing::programEnvironment();
    // With no rules given the variable is left as programEnvironment() has it; the test of failed
    // loads passes rules to see the debug output.
    if (!loggingRules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
    return env;
}

// Runs the tool to its end and returns its exit code and output. A test that has to act while the
// tool runs starts a QProcess of its own instead. The default environment is built anew for each
// call.
Run cli(const QStringList &args, const QProcessEnvironment &env = toolEnvironment())
{
    return tq::testing::runProgram(QStringLiteral(TQ_CLI_PATH), args, env, 120000);
}

// A log of `rows` rows at 5 a second with every chart channel but Lamda 2 moving.
void writeSampleLog(const QString &path, int rows)
{
    LogTable t;
    // Zero rows are allowed and give a valid empty log, which the plot of the empty log uses. 600
    // rows cover 0.2 to 120 seconds.
    for (int i = 0; i < rows; ++i) {
        const auto r = t.insert();
        t.setInt(r, LogTable::RecordNumber, i + 1);
        t.setFloat(r, LogTable::LogTime, (i + 1) / 5.0);
        // Engine speed stays between 1000 and 6999, so half of it fits the 0 to 5000 band of the
        // math channel test.
        t.setInt(r, LogTable::RPM, 1000 + (i * 37) % 6000);
        t.setFloat(r, LogTable::Pressure, -50 + (i * 13) % 300);
        t.setFloat(r, LogTable::FR1, 11 + (i % 40) / 10.0);
        // 7 and 100 have no common factor, so 100 rows in a row take each value from 0 to 99 once.
        // Of 600 rows exactly 300 lie below 50, a count the scatter test relies on, and none is
        // negative or above 1000.
        t.setFloat(r, LogTable::TPS, (i * 7) % 100);
        t.setFloat(r, LogTable::WTemp, 60 + i % 50);
    }
    t.post();
    // A failing check in a helper leaves only the helper: the test is marked as failed but goes
    // on, so later failures may merely follow from this one.
    QVERIFY(DataLogData().saveToFile(t, path).ok());
}

// Pixels of exactly this colour in the middle of the picture, clear of the coloured axis labels
// on the left and the legend on the right, where only traces draw in these colours.
int pixelsOf(const QImage &image, QRgb colour)
{
    int n = 0;
    // In a picture 800 wide the columns 280 to 599 are searched. The mask drops the alpha byte, so
    // only red, green and blue have to match.
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() * 35 / 100; x < image.width() * 75 / 100; ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

// Output that is not a JSON object gives an empty one, so the checks on its members fail instead
// of the test crashing.
QJsonObject json(const Run &r)
{
    return QJsonDocument::fromJson(r.out).object();
}

// A Brava's raw channel value scaled by the download's table, as the exact decimal read to the
// nearest double; an absent channel (-1) is 0.
double bravaValue(int channel, int v)
{
    using tq::test::nearestDouble;
    // Comes before the table, or an absent channel would turn into values such as -50, -101 or
    // -21.
    if (v < 0)
        return 0.0;
    switch (channel) {
    case 0:
        // A raw 30 is 1500.
        return v * 50.0;
    case 1:
        return v - 100.0;
    case 2:
    case 6:
        return nearestDouble(v, 1); // v / 10
    case 3:
        // An integer is divided once at the end because 0.2 has no exact binary form: 3 * 0.2
        // gives 0.6000000000000001, while 6 / 10 gives the double nearest to 0.6.
        return nearestDouble(2 * v, 1); // v x 0.2
    case 5:
        // A raw 1047 gives 2094 / 1000 = 2.094.
        return nearestDouble(2 * v, 3); // v x 0.002
    case 7:
    case 8:
        return v - 20.0;
    default:
        return v;
    }
}

// Compares the first rows of a downloaded log with what a simulator of the same options served.
void compareWithServed(const LogTable &t, const EcuSimulator::Options &options, int rows)
{
    // A second simulator, made in this process with the same options, says what the child process
    // must have served. That works only while the options repeat the child's command line, above
    // all its record count and seed.
    EcuSimulator sim(options);
    // At least, not exactly: a complete download has one more row for the closing blank record,
    // which the callers check for themselves.
    QVERIFY(t.recordCount() >= rows);
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(t.intValue(r, LogTable::RecordNumber), r + 1);
        // Rate 5: (r + 1) / 5 = 2 (r + 1) / 10
        TQ_COMPARE_EXACT(t.floatValue(r, LogTable::LogTime),
                         tq::test::nearestDouble(2 * (r + 1), 1));
        const auto raw = sim.expectedChannelValues(r);
        // Listed in the order of the raw channels. FR2 is not among them, so raw channel 3 is
        // IgnTiming; the list must stay in step with bravaValue().
        const int fields[] = {LogTable::RPM,       LogTable::Pressure, LogTable::FR1,
                              LogTable::IgnTiming, LogTable::TPS,      LogTable::InjMS,
                              LogTable::BatVolts,  LogTable::WTemp,    LogTable::ATemp,
                              LogTable::StagedInj};
        for (int c = 0; c < 10; ++c)
            TQ_COMPARE_EXACT(t.floatValue(r, fields[c]), bravaValue(c, raw[std::size_t(c)]));
        // The simulated unit delivers no second air/fuel value, so the field has to be null, not
        // 0.
        QVERIFY(t.isNull(r, LogTable::FR2));
    }
}

} // namespace

// Each test runs a finished program as a child process and judges it by its exit code, its
// messages and the files it leaves, which are read back with the log classes or other readers.
// EcuProcess supplies a simulated logger as the device. Exit code 0 means done, 1 that the command
// failed or lacked a Yes, and 2 that the command line was refused, which includes an input log
// that does not exist. Temporary folders keep the tests apart.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void downloadWritesEveryServedRecord()
    {
        // Record count and seed are repeated in the options below; both places have to change
        // together.
        EcuProcess ecu({"--records", "300", "--seed", "11"});
        const QString dev = ecu.device();
        // Without a device name there is nothing to talk to, so the test ends here.
        QVERIFY(!dev.isEmpty());
        QTemporaryDir dir;
        const QString file = dir.filePath("run.tlg");
        const Run r = cli({"--device", dev, "download", "-o", file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, file).ok());
        EcuSimulator::Options o;
        o.records = 300;
        o.seed = 11;
        // The two blank records that end the log: the first becomes a row with its number and
        // time and no channel value.
        compareWithServed(t, o, 300);
        // 300 records and the one row made from the closing blank.
        QCOMPARE(t.recordCount(), 301);
        QCOMPARE(t.intValue(300, LogTable::RecordNumber), 301);
        // Row 301 at 5 a second: 602 / 10 = 60.2 s.
        TQ_COMPARE_EXACT(t.floatValue(300, LogTable::LogTime), tq::test::nearestDouble(602, 1));
        for (int f = LogTable::RPM; f <= LogTable::StagedInj; ++f)
            QVERIFY2(t.isNull(300, f), qPrintable(t.field(f).name));

        // An existing file is replaced only after a Yes.
        const Run again = cli({"--device", dev, "download", "-o", file});
        QCOMPARE(again.exitCode, 1);
        QVERIFY(again.err.contains("not replaced"));

        const Run info = cli({"--json", "info", file});
        QCOMPARE(info.exitCode, 0);
        QCOMPARE(json(info)["rows"].toInt(), 301);
        QCOMPARE(json(info)["fields"].toArray().size(), 13);
        // The summary of a channel covers the 300 served records only: the closing blank adds
        // no 0 to the minimum (engine speed, battery and water are never 0 in this run).
        EcuSimulator sim(o);
        // Raw channel number and field name of the same quantity; the number selects the scaling
        // in bravaValue().
        const std::pair<int, const char *> channels[] = {{0, "RPM"}, {6, "BatVolts"}, {7, "WTemp"}};
        for (const auto &[channel, name] : channels) {
            double lowest = 0;
            for (int r = 0; r < 300; ++r) {
                const double v = bravaValue(channel, sim.expectedChannelValues(r)[channel]);
                lowest = r == 0 ? v : std::min(lowest, v);
            }
            // Checks the premise: if the served minimum were itself 0, a 0 wrongly added by the
            // blank row could not be noticed.
            QVERIFY2(lowest != 0.0, name);
            // Without this flag a field missing from the output would pass, because the loop would
            // simply find nothing to compare.
            bool seen = false;
            for (const QJsonValue &field : json(info)["fields"].toArray()) {
                if (field["name"].toString() != QLatin1String(name))
                    continue;
                seen = true;
                // 300 values although the log has 301 rows, since the last row is null in each
                // channel.
                QCOMPARE(field["values"].toInt(), 300);
                TQ_COMPARE_EXACT(field["min"].toDouble(), lowest);
            }
            QVERIFY2(seen, name);
        }

        const Run dump = cli({"dump", file});
        QCOMPARE(dump.exitCode, 0);
        const QList<QByteArray> lines = dump.out.split('\n');
        QVERIFY(lines[0].startsWith("RecordNumber\tLogTime\tRPM"));
        // The tabs around the time make this an exact match of the whole second column.
        QVERIFY(lines[1].startsWith("1\t0.2\t"));
    }

    void silentLoggerKeepsTheRowsReadSoFar_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<int>("rows");
        QTest::newRow("unplugged after 40") << QStringList{"--stall-after", "40"} << 40;
        // The 41st record request (the start command is the first) is answered by nobody.
        QTest::newRow("one reply lost") << QStringList{"--drop-reply", "41"} << 40;
    }
    void silentLoggerKeepsTheRowsReadSoFar()
    {
        QFETCH(QStringList, fault);
        QFETCH(int, rows);
        EcuProcess ecu(QStringList{"--records", "100"} + fault);
        const QString dev = ecu.device();
        QTemporaryDir dir;
        const QString file = dir.filePath("stalled.tlg");
        const Run r = cli({"--device", dev, "download", "-o", file});
        // The exit code reports the failure although the rows were saved; the two do not exclude
        // each other.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(
            r.err.contains(QString("The logger stopped answering after %1 records.").arg(rows)),
            qPrintable(r.err));
        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, file).ok());
        EcuSimulator::Options o;
        o.records = 100;
        // Exactly the rows that arrived: a broken download has no row for a closing blank, and no
        // half-read record is added.
        QCOMPARE(t.recordCount(), rows);
        // The simulator gets the full 100 records of the command line, but only the rows that
        // arrived are compared.
        compareWithServed(t, o, rows);
    }

    // An interrupt is an orderly end: the tool stops asking, saves what it has and reports
    // success, unlike a logger that falls silent, which gives exit code 1.
    void interruptStopsReadingAndKeepsTheRows()
    {
        // Paced at the line's speed, a full logger takes 40 s: plenty of time to interrupt.
        EcuProcess ecu({"--records", "4829", "--baud", "19200"});
        const QString dev = ecu.device();
        QTemporaryDir dir;
        const QString file = dir.filePath("stopped.tlg");
        // Started directly because cli() returns only once the tool has ended, too late to send it
        // a signal.
        QProcess p;
        p.setProgram(QStringLiteral(TQ_CLI_PATH));
        p.setArguments({"--device", dev, "download", "-o", file});
        // Nobody can answer a question, so one would meet the end of input instead of holding up
        // the test.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start();
        QVERIFY(p.waitForStarted());
        QByteArray err;
        // Each read takes the output out of the process's buffer, so the pieces are collected; the
        // word could arrive split between two reads. Once it has appeared, reading is under way
        // and an interrupt hits the transfer rather than the start.
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("records"), 10000);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(10000));
        // Shows that the tool handled the signal itself. Had the signal ended it, this would be a
        // crash exit and the exit code below would mean nothing.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, file).ok());
        QVERIFY(t.recordCount() > 0);
        // Fewer rows than the logger holds, or the download had finished before the signal and the
        // test would show nothing.
        QVERIFY(t.recordCount() < 4829);
        EcuSimulator::Options o;
        o.records = 4829;
        compareWithServed(t, o, int(t.recordCount()));
    }

    void eraseNeedsAYes()
    {
        EcuProcess ecu({"--records", "50"});
        const QString dev = ecu.device();
        const Run no = cli({"--device", dev, "erase"});
        QCOMPARE(no.exitCode, 1);
        QTemporaryDir dir;
        // Taken after the refused erase, so its 51 rows, 50 records and the closing blank, prove
        // that the refusal left the logger alone.
        QCOMPARE(cli({"--device", dev, "download", "-o", dir.filePath("a.tlg")}).exitCode, 0);

        const Run yes = cli({"--device", dev, "--yes", "erase"});
        QCOMPARE(yes.exitCode, 0);
        QVERIFY(yes.err.contains("Log has been erased."));
        // The second download is the real proof of the erase; the message alone would not be
        // enough.
        QCOMPARE(cli({"--device", dev, "download", "-o", dir.filePath("b.tlg")}).exitCode, 0);
        LogTable a, b;
        QVERIFY(DataLogData().readLogFile(a, dir.filePath("a.tlg")).ok());
        QVERIFY(DataLogData().readLogFile(b, dir.filePath("b.tlg")).ok());
        QCOMPARE(a.recordCount(), 51);
        QCOMPARE(b.recordCount(), 1); // an erased logger: one all-zero row
    }

    void configShowsAndChangesTheLogger()
    {
        EcuProcess ecu({"--records", "50"});
        const QString dev = ecu.device();
        Run show = cli({"--device", dev, "--json", "config"});
        QCOMPARE(show.exitCode, 0);
        // A full logger of 4829 records at 5 a second lasts 965.8 s, which is 16.10 minutes.
        QCOMPARE(json(show)["maxLoggingTime"].toString(), QString("016.10 Minutes"));
        const QJsonArray settings = json(show)["settings"].toArray();
        QCOMPARE(settings.size(), 16);

        // Changing the channels erases the logger, so it needs a Yes.
        QCOMPARE(cli({"--device", dev, "config", "set", "channels=rpm,injector"}).exitCode, 1);
        // Two channels in 3 bytes instead of all of them in 11: 147.55 minutes at 2 a second are
        // 17706 records, 53118 bytes, nearly the 53119 that 4829 records of 11 bytes take. So both
        // times describe the same memory.
        const Run set = cli({"--device", dev, "--yes", "config", "set", "channels=rpm,injector",
                             "rate=2", "start-rpm=1500"});
        QVERIFY2(set.exitCode == 0, qPrintable(set.err));
        show = cli({"--device", dev, "--json", "config"});
        // 3 bytes a record at 2 a second.
        QCOMPARE(json(show)["maxLoggingTime"].toString(), QString("147.55 Minutes"));

        const Run status = cli({"--device", dev, "--json", "status"});
        QCOMPARE(status.exitCode, 0);
        QCOMPARE(json(status)["attached"].toBool(), true);
        QCOMPARE(json(status)["logger"].toBool(), true);
        // Read back through another command, so the change has reached the unit and is not merely
        // echoed by config.
        QCOMPARE(json(status)["recordSize"].toInt(), 3);
        QCOMPARE(json(status)["channels"].toArray(), QJsonArray({"rpm", "injector"}));

        // A value that is not allowed gives 2 even without --yes, where a change that only lacks
        // the Yes gives 1.
        QCOMPARE(cli({"--device", dev, "config", "set", "rate=99"}).exitCode, 2);
    }

    // Each kind read back (Excel and dBASE by third-party readers) gives the log's values.
    void convertedFilesReadBackWithTheLogsValues()
    {
        // Decoded values as a download gives them (Corvel air temperature, injector times).
        const double rows[3][13] = {
            {1, 0.2, 1500, -69, 14.7, 0, 0.6, 87, 2.094, 13.9, 72, 5.97839, 3},
            {2, 0.4, 2500, 100, 14.5, 0, 9.0, 0, 0.002, 13.8, 90, 200.00054, 0},
            {3, 0.6, 12750, -100, 25.5, 0, 51.0, 100, 131.07, 25.5, -20, -55, 255}};
        QTemporaryDir dir;
        const QString log = dir.filePath("decoded.tlg");
        LogTable t;
        for (const auto &row : rows) {
            const auto r = t.insert();
            for (int f = 0; f < 13; ++f) {
                // The 0 that stands for FR2 in the rows above is only a placeholder; the field is
                // stored as null so each format can show how it writes a missing value.
                if (f == LogTable::FR2)
                    t.setNull(r, f);
                else if (t.field(f).type == FieldType::Integer)
                    t.setInt(r, f, qint64(row[f]));
                else
                    t.setFloat(r, f, row[f]);
            }
        }
        t.post();
        QVERIFY(DataLogData().saveToFile(t, log).ok());

        const QString xls = dir.filePath("decoded.xls");
        QCOMPARE(cli({"convert", log, "-o", xls}).exitCode, 0);
        QString error;
        // A separate script reads the workbook, so the exporter is not checked by code that shares
        // its mistakes. The script's failure arrives in error, which is looked at before any cell.
        const QJsonDocument book = tq::test::runReader("read_xls.py", xls, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QJsonArray sheet = book["rows"].toArray();
        QCOMPARE(sheet.size(), 1 + 3); // the caption row, then the records
        // A cell is a pair of kind and value, and the columns follow the order of the table's
        // fields.
        QCOMPARE(sheet[0][LogTable::ATemp][1].toString(), QString("ATemp"));
        for (int r = 0; r < 3; ++r)
            for (int f = 0; f < 13; ++f) {
                // Sheet row 0 holds the captions, so record r is in row r + 1.
                const QJsonArray cell = sheet[r + 1][f].toArray();
                if (f == LogTable::FR2) {
                    QCOMPARE(cell[1].toString(), QString());
                    continue;
                }
                // The cell must be stored as a number: text that merely looks like one would be of
                // another kind.
                QCOMPARE(cell[0].toString(), QString("n"));
                TQ_COMPARE_EXACT(cell[1].toDouble(), rows[r][f]);
            }

        const QString dbf = dir.filePath("decoded.dbf");
        QCOMPARE(cli({"convert", log, "-o", dbf}).exitCode, 0);
        const QJsonDocument table = tq::test::runReader("read_dbf.py", dbf, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QJsonArray records = table["records"].toArray();
        QCOMPARE(records.size(), 3);
        for (int r = 0; r < 3; ++r)
            for (int f = 0; f < 13; ++f) {
                // Unlike the sheet, the dBASE file keeps its field names apart from the records,
                // so record r is at r. A missing value is a real null here, not an empty text.
                const QJsonValue v = records[r][f];
                if (f == LogTable::FR2)
                    QVERIFY(v.isNull());
                else
                    TQ_COMPARE_EXACT(v.toDouble(), rows[r][f]);
            }

        // Fixed-width text: the dialog's patterns, three decimals and thousands separators; the
        // empty FR2 column leaves no word.
        const QString txt = dir.filePath("decoded.txt");
        QCOMPARE(cli({"convert", log, "-o", txt}).exitCode, 0);
        QFile f(txt);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the words are compared, so the padding and the column widths are free to change.
        // Blank lines are dropped.
        QList<QStringList> words;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const QString l = QString::fromLatin1(line).trimmed(); !l.isEmpty())
                words << l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Three decimals round the values: 5.97839 becomes 5.978 and 200.00054 becomes 200.001.
        // Hence 13 captions stand over 12 words a row.
        const QList<QStringList> expected = {
            QString("RecordNumber LogTime RPM Pressure FR1 FR2 IgnTiming TPS InjMS BatVolts WTemp "
                    "ATemp StagedInj")
                .split(' '),
            QString("1 0.200 1,500 -69.000 14.700 0.600 87.000 2.094 13.900 72.000 5.978 3")
                .split(' '),
            QString("2 0.400 2,500 100.000 14.500 9.000 0.000 0.002 13.800 90.000 200.001 0")
                .split(' '),
            QString("3 0.600 12,750 -100.000 25.500 51.000 100.000 131.070 25.500 -20.000 "
                    "-55.000 255")
                .split(' ')};
        QCOMPARE(words, expected);
    }

    void convertExportsEachKindWithTheDialogsDefaults()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("small.tlg");
        LogTable t;
        for (int i = 1; i <= 3; ++i) {
            const auto r = t.insert();
            t.setInt(r, LogTable::RecordNumber, i);
            t.setFloat(r, LogTable::LogTime, i / 5.0);
            t.setInt(r, LogTable::RPM, 1000 * i + 500);
            t.setFloat(r, LogTable::FR1, 14.7);
        }
        t.post();
        QVERIFY(DataLogData().saveToFile(t, log).ok());

        const QString csv = dir.filePath("small.csv");
        // The caption changes only the heading; the column is still chosen by its field name.
        // Fields not listed stay out of the file.
        const Run r = cli({"convert", log, "-o", csv, "--fields", "RecordNumber,RPM,FR1",
                           "--caption", "RPM=Engine speed"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The semicolon separates the columns, which leaves the comma free for thousands: 1500
        // appears as 1,500 without quotes.
        QCOMPARE(f.readAll(), QByteArray("RecordNumber;Engine speed;FR1\r\n1;1,500;14.700\r\n"
                                         "2;2,500;14.700\r\n3;3,500;14.700\r\n"));

        // A known picture type of the plot command is still no kind for convert, and that is
        // refused as bad usage.
        QCOMPARE(cli({"convert", log, "-o", dir.filePath("small.pdf")}).exitCode, 2);
        QCOMPARE(cli({"convert", log, "-o", csv}).exitCode, 1); // exists, no Yes
        QCOMPARE(cli({"convert", log, "-o", dir.filePath("x.csv"), "--fields", "Oil"}).exitCode, 1);
        // --kind decides the format even though the name ends in .csv, and the Yes lets the
        // existing file be replaced.
        QCOMPARE(cli({"--yes", "convert", log, "-o", csv, "--kind", "txt"}).exitCode, 0);
    }

    // A text log imported into a log file and into an export, with the mapping corrected on
    // the command line; a bad file is one line naming its place, and writes nothing.
    void convertImportsATextLog()
    {
        QTemporaryDir dir;
        const QString csv = dir.filePath("other.csv");
        QFile in(csv);
        QVERIFY(in.open(QIODevice::WriteOnly));
        // Decimal commas with points for thousands: 0,4 is 0.4 and 2.500 is 2500. The later time
        // comes first, so the test also sees whether the rows are sorted.
        in.write("Time;Engine Speed;Lambda;A/F 1\r\n0,4;2.500;0,9;13,2\r\n0,2;1.500;1,0;14,7\r\n");
        in.close();

        const QString tlg = dir.filePath("other.tlg");
        // Column names are matched in any case, and none leaves a column out. Time and A/F 1 are
        // not mentioned and find their fields by themselves.
        Run r = cli({"convert", csv, "-o", tlg, "--map", "engine speed=RPM,Lambda=none"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The whole output is compared, so any further message would fail the test as well.
        QCOMPARE(
            r.err,
            QString("%1: 1 column not imported: Lambda\n2 record(s) saved to %2\n").arg(csv, tlg));
        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, tlg).ok());
        QCOMPARE(t.recordCount(), 2);
        const double expected[2][3] = {{0.4, 2500, 13.2}, {0.2, 1500, 14.7}}; // file order
        for (int row = 0; row < 2; ++row) {
            // The file has no record numbers; they are given in the order of its rows, without
            // regard to time.
            QCOMPARE(t.intValue(row, LogTable::RecordNumber), row + 1);
            TQ_COMPARE_EXACT(t.floatValue(row, LogTable::LogTime), expected[row][0]);
            QCOMPARE(t.intValue(row, LogTable::RPM), qint64(expected[row][1]));
            TQ_COMPARE_EXACT(t.floatValue(row, LogTable::FR1), expected[row][2]);
            for (int f : {int(LogTable::Pressure), int(LogTable::FR2), int(LogTable::StagedInj)})
                QVERIFY(t.isNull(row, f));
        }

        // Any export from a text log goes through the same import.
        const QString msl = dir.filePath("other.msl");
        // A column can also be named by its number, counted from 1: 4 is A/F 1.
        r = cli({"convert", csv, "-o", msl, "--fields", "LogTime,RPM", "--map", "4=none"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile m(msl);
        QVERIFY(m.open(QIODevice::ReadOnly));
        // The title, the names and the units each have a line of their own. The values come
        // without padding or thousands separators, and the rows keep the file's order.
        QCOMPARE(m.readAll(), QByteArray("\"Brava 3 Data logger\"\r\nTime\tRPM\r\ns\trpm\r\n"
                                         "0.4\t2500\r\n0.2\t1500\r\n"));

        const QString bad = dir.filePath("bad.csv");
        QFile b(bad);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("RPM,TPS\n1000,5\n2000,6\n3000,7O\n");
        b.close();
        r = cli({"convert", bad, "-o", dir.filePath("bad.tlg")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("tarnquillo-cli: %1: Line 4, column 2: \"7O\" (TPS) is not a "
                                "number.\n")
                            .arg(bad));
        // A failed import leaves no file behind, not even the good rows before the bad one.
        QVERIFY(!QFile::exists(dir.filePath("bad.tlg")));

        // A mapping for a column the file does not have is refused as bad usage, and the message
        // lists the names that could have been meant.
        r = cli({"convert", csv, "-o", dir.filePath("x.tlg"), "--map", "Oil=RPM"});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, QString("tarnquillo-cli: --map: the file has no column \"Oil\" (its "
                                "columns: Time, Engine Speed, Lambda, A/F 1)\n"));
        // --map belongs to text logs; with a log file as input it is refused instead of being
        // ignored.
        r = cli({"convert", tlg, "-o", dir.filePath("x.csv"), "--map", "RPM=TPS"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!QFile::exists(dir.filePath("x.tlg")));
        QVERIFY(!QFile::exists(dir.filePath("x.csv")));
    }

    // Another logger's file: what is converted and what is left out is said; the markers go
    // beside the log; without a time column --rate makes it; an integer out of range fails.
    void convertSaysWhatAnImportLeavesOutAndConverts()
    {
        QTemporaryDir dir;
        const QString csv = dir.filePath("other.csv");
        QFile in(csv);
        QVERIFY(in.open(QIODevice::WriteOnly));
        // Four columns have a field, three have none, and Marker becomes notes. The unit in the
        // time heading decides how its values are read.
        in.write("Time (ms),Engine Speed,MAP kPa,AFR,Oil Press,Gear,Boost,Marker\n"
                 "0,850,35,14.7,3,1,0.2,\n50,900,36,14.6,3,2,0.3,shift\n");
        in.close();
        const QString tlg = dir.filePath("other.tlg");
        Run r = cli({"convert", csv, "-o", tlg});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Both names are filled in wherever their number occurs. The order is part of the check:
        // first the remarks about the columns, then what was saved.
        QCOMPARE(r.err, QString("%1: \"Time (ms)\" is in milliseconds: converted to seconds.\n"
                                "%1: \"Marker\" is read as markers.\n"
                                "%1: 3 columns not imported: Oil Press, Gear, Boost\n"
                                "2 record(s) saved to %2\n"
                                "1 marker(s) saved to %2.notes\n")
                            .arg(csv, tlg));
        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, tlg).ok());
        QCOMPARE(t.recordCount(), 2);
        // 50 ms is 0.05 s.
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::LogTime), 0.05);
        QCOMPARE(t.intValue(1, LogTable::RPM), 900);
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::Pressure), 36.0);
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::FR1), 14.6);
        QList<LogMarker> markers;
        QString error;
        QVERIFY2(readLogNotes(tlg, markers, &error), qPrintable(error));
        // The empty marker of the first row makes no note. The marker's time is in the converted
        // seconds, matching the LogTime of its row.
        QCOMPARE(markers, (QList<LogMarker>{{0.05, QStringLiteral("shift")}}));
        // An export has no place for them: said, not dropped in silence.
        r = cli({"convert", csv, "-o", dir.filePath("other-again.csv")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(csv + ": 1 marker(s) not exported; a log file (.tlg) keeps them\n"),
                 qPrintable(r.err));

        const QString plain = dir.filePath("plain.csv");
        QFile p(plain);
        QVERIFY(p.open(QIODevice::WriteOnly));
        // A carriage return alone ends each line here, another line ending the import has to
        // accept.
        p.write("RPM\r1000\r1100\r");
        p.close();
        r = cli({"convert", plain, "-o", dir.filePath("plain.tlg"), "--rate", "4"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.startsWith(plain +
                                  ": No time column: LogTime is the row number divided by 4 "
                                  "rows/s.\n"),
                 qPrintable(r.err));
        QVERIFY(DataLogData().readLogFile(t, dir.filePath("plain.tlg")).ok());
        // Counted from 1, the second row at 4 rows a second is at 2 / 4 = 0.5 s.
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::LogTime), 0.5);
        // A log file has its own times, so --rate with one is refused.
        QCOMPARE(cli({"convert", tlg, "-o", dir.filePath("x.csv"), "--rate", "4"}).exitCode, 2);

        QVERIFY(p.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Above 2147483647, the largest value the field takes. The import has to fail rather than
        // wrap around or cut the number.
        p.write("RPM,TPS\n1000,5\n99999999999,6\n");
        p.close();
        r = cli({"convert", plain, "-o", dir.filePath("huge.tlg")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err,
                 QString("tarnquillo-cli: %1: Line 3, column 1: \"99999999999\" (RPM) is out "
                         "of range (whole numbers from -2147483648 to 2147483647).\n")
                     .arg(plain));
        QVERIFY(!QFile::exists(dir.filePath("huge.tlg")));
    }

#ifdef TQ_CLI_PLOT
    void plotDrawsTheChartWithoutADisplay()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeSampleLog(log, 600);
        QProcessEnvironment env = toolEnvironment();
        // Without these three the tool can neither find a display nor be told which platform to
        // use, so the success below shows that it manages by itself.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));

        const QString png = dir.filePath("chart.png");
        Run r = cli({"plot", log, "-o", png, "--size", "800x500"}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QImage image(png);
        // The size option applies to the written picture exactly; without it the size is 1600 by
        // 900, as checked below.
        QCOMPARE(image.size(), QSize(800, 500));
        // The four traces in their colours: maroon, green, blue, navy.
        for (QRgb colour : {qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255), qRgb(0, 0, 128)})
            QVERIFY2(pixelsOf(image, colour) > 100, qPrintable(QString::number(colour, 16)));

        // Default size; other channels and a time range.
        const QString other = dir.filePath("other.png");
        // 10 to 20 seconds is a part of the log's 120. Colours go by band, so the first channel
        // named is maroon whichever it is.
        r = cli({"plot", log, "-o", other, "--channels", "engine-temp,Lamda 2", "--range", "10:20"},
                env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        image = QImage(other);
        QCOMPARE(image.size(), QSize(1600, 900));
        QVERIFY(pixelsOf(image, qRgb(128, 0, 0)) > 100);
        QCOMPARE(pixelsOf(image, qRgb(0, 128, 0)), 0); // Lamda 2 has no values

        QCOMPARE(cli({"plot", log, "-o", dir.filePath("c.svg")}, env).exitCode, 0);
        QFile svg(dir.filePath("c.svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));
        QCOMPARE(cli({"plot", log, "-o", dir.filePath("c.pdf")}, env).exitCode, 0);
        QFile pdf(dir.filePath("c.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF file begins with these five bytes.
        QVERIFY(pdf.read(5) == "%PDF-");
    }

    void plotDrawsAComparedLogDashedAndLighter()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        const QString other = dir.filePath("other.tlg");
        // The main log lasts 120 seconds and the other 60, so the two traces have different
        // lengths.
        writeSampleLog(log, 600);
        writeSampleLog(other, 300);
        // The same plot without the comparison. The lighter colours must be missing from it, or
        // finding them in the other picture would prove nothing.
        const QString alone = dir.filePath("alone.png");
        const QString both = dir.filePath("both.png");
        QCOMPARE(cli({"plot", log, "-o", alone, "--size", "800x500"}).exitCode, 0);
        const Run r = cli(
            {"plot", log, "-o", both, "--size", "800x500", "--compare", other, "--offset", "2.5"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Each band's colour halfway to white: maroon, green, blue, navy.
        for (QRgb colour :
             {qRgb(191, 127, 127), qRgb(127, 191, 127), qRgb(127, 127, 255), qRgb(127, 127, 191)}) {
            QVERIFY2(pixelsOf(QImage(both), colour) > 50, qPrintable(QString::number(colour, 16)));
            QCOMPARE(pixelsOf(QImage(alone), colour), 0);
        }
        const Run bad = cli(
            {"plot", log, "-o", dir.filePath("x.png"), "--compare", dir.filePath("missing.tlg")});
        // A missing second log is refused in the same way as a missing first one.
        QCOMPARE(bad.exitCode, 2);
    }

    void plotDrawsMathChannelsInBandsAndShadesWhatTheFilterLeavesOut()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeSampleLog(log, 600);
        const QString channels = dir.filePath("half.json");
        QFile json(channels);
        QVERIFY(json.open(QIODevice::WriteOnly));
        // Half the engine speed stays below 3500, inside the band's 0 to 5000, so the trace is
        // fully visible.
        json.write(R"([{"name": "Half", "formula": "RPM / 2", "min": 0, "max": 5000}])");
        json.close();

        // The math channel in the top band (maroon); no row passes the filter, so the whole
        // time range is shaded light grey.
        const QString png = dir.filePath("half.png");
        // --channels names a file of definitions here and goes together with --bands; a list of
        // channels in its place is refused, as the table of bad arguments has it.
        Run r = cli({"plot", log, "-o", png, "--size", "800x500", "--channels", channels, "--bands",
                     "Half,load", "--filter", "TPS > 1000"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QImage image(png);
        QVERIFY(pixelsOf(image, qRgb(128, 0, 0)) > 100);
        // TPS ends at 99 in the sample log, so the filter leaves out every row.
        QVERIFY(pixelsOf(image, qRgb(225, 225, 225)) > 10000);
        // Every row passes: nothing shaded (a stray pixel of a label may share the grey).
        const QString all = dir.filePath("all.png");
        r = cli({"plot", log, "-o", all, "--size", "800x500", "--channels", channels, "--bands",
                 "Half", "--filter", "TPS >= 0"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(pixelsOf(QImage(all), qRgb(225, 225, 225)) < 50);
    }

    void plotDrawsTheScatterWithItsColourScale()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeSampleLog(log, 600);
        // Counts over the whole picture, since the colour scale stands at the side, where
        // pixelsOf() does not look.
        const auto anywhere = [](const QImage &image, QRgb colour) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
            return n;
        };
        // The blue at the low end of the scale, built from hue, saturation and value as floats so
        // that it is rounded the same way.
        const QRgb lowest = QColor::fromHsvF(240.0f / 360.0f, 1.0f, 0.85f).rgb();
        const QRgb navy = qRgb(0, 0, 128);

        // Coloured by FR1, with the colour scale beside it (its low end in the lowest colour).
        const QString coloured = dir.filePath("z.png");
        Run r = cli(
            {"plot", log, "-o", coloured, "--size", "800x600", "--scatter", "RPM,Pressure,FR1"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QImage image(coloured);
        QCOMPARE(image.size(), QSize(800, 600));
        QVERIFY(anywhere(image, lowest) > 0);
        // Navy is the colour of points without a third channel, so it must not occur here; below
        // it is the other way round.
        QCOMPARE(anywhere(image, navy), 0);
        QVERIFY2(r.err.contains(u"600 of 600 rows drawn"), qPrintable(r.err));

        // X against Y alone: points in one colour, no scale; the filter leaves rows out.
        const QString plain = dir.filePath("xy.png");
        r = cli({"plot", log, "-o", plain, "--size", "800x600", "--scatter", "RPM,TPS", "--filter",
                 "TPS < 50"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        image = QImage(plain);
        QVERIFY(anywhere(image, navy) > 50);
        QCOMPARE(anywhere(image, lowest), 0);
        // TPS takes each value from 0 to 99 six times in 600 rows, and half of those are below 50.
        QVERIFY2(r.err.contains(u"300 of 600 rows drawn"), qPrintable(r.err));
    }

    void plotOfAnEmptyLogDrawsTheAxes()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("empty.tlg");
        writeSampleLog(log, 0);
        const QString png = dir.filePath("empty.png");
        const Run r = cli({"plot", log, "-o", png, "--size", "640x480"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QImage image(png);
        QCOMPARE(image.size(), QSize(640, 480));
        QVERIFY(pixelsOf(image, qRgb(0, 0, 0)) > 100); // the time axis line and its labels
        // With no rows there must be axes but no trace.
        QCOMPARE(pixelsOf(image, qRgb(0, 0, 255)), 0);
    }

    void plotRefusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("unknown channel") << QStringList{"--channels", "rpm,oil"} << 2;
        // Five channels are one more than the picture has bands for.
        QTest::newRow("five channels")
            << QStringList{"--channels", "rpm,load,af,tps,air-temp"} << 2;
        QTest::newRow("bad size") << QStringList{"--size", "800"} << 2;
        QTest::newRow("tiny size") << QStringList{"--size", "10x10"} << 2;
        QTest::newRow("range backwards") << QStringList{"--range", "20:10"} << 2;
        QTest::newRow("range not numbers") << QStringList{"--range", "a:b"} << 2;
        QTest::newRow("unknown band") << QStringList{"--bands", "rpm,oil"} << 2;
        QTest::newRow("bands twice over") << QStringList{"--bands", "rpm", "--channels", "af"} << 2;
        // The name ends in .json and is taken as a file; failing to read it is an error of the
        // run, 1, while the other rows are errors of usage, 2.
        QTest::newRow("missing channel file") << QStringList{"--channels", "none.json"} << 1;
        QTest::newRow("filter that does not parse") << QStringList{"--filter", "TPS >"} << 2;
        QTest::newRow("scatter of one channel") << QStringList{"--scatter", "RPM"} << 2;
        QTest::newRow("scatter of an unknown channel") << QStringList{"--scatter", "RPM,Oil"} << 2;
        QTest::newRow("scatter with bands")
            << QStringList{"--scatter", "RPM,TPS", "--bands", "rpm"} << 2;
    }
    void plotRefusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeSampleLog(log, 10);
        const QString out = dir.filePath("x.png");
        QCOMPARE(cli(QStringList{"plot", log, "-o", out} + args).exitCode, exitCode);
        // A refusal must come before the output is created, so no empty or partial picture stays
        // behind.
        QVERIFY(!QFile::exists(out));
    }

    void plotNeedsAYesToReplaceAPictureAndAKnownType()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeSampleLog(log, 10);
        const QString out = dir.filePath("x.png");
        QCOMPARE(cli({"plot", log, "-o", out}).exitCode, 0);
        QCOMPARE(cli({"plot", log, "-o", out}).exitCode, 1);
        QCOMPARE(cli({"--yes", "plot", log, "-o", out}).exitCode, 0);
        QCOMPARE(cli({"plot", log, "-o", dir.filePath("x.gif")}).exitCode, 2);
        // The picture exists and there is no --yes, which alone would give 1; the missing input is
        // what gets reported.
        QCOMPARE(cli({"plot", dir.filePath("missing.tlg"), "-o", out}).exitCode, 2);
    }
#endif

    void convertTakesTheDialogsOptionsARangeAndTheLogViewerKind()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("small.tlg");
        LogTable t;
        for (int i = 1; i <= 4; ++i) {
            const auto r = t.insert();
            t.setInt(r, LogTable::RecordNumber, i);
            t.setFloat(r, LogTable::LogTime, i / 5.0);
            t.setInt(r, LogTable::RPM, 1000 * i + 500);
            t.setFloat(r, LogTable::BatVolts, 12.5);
        }
        t.post();
        QVERIFY(DataLogData().saveToFile(t, log).ok());

        ExportOptions options;
        options.kind = ExportKind::CSV;
        // RPM is listed first, but the output below has RecordNumber first: the list selects the
        // fields and the table gives their order.
        options.settings.exportedFields = {"RPM", "RecordNumber"};
        options.settings.captions = {"RPM=Engine speed"};
        // This format has no thousands separator, so 2500 is written as it is and the file's
        // effect can be told from the defaults.
        options.settings.integerFormat = "0";
        const QString optionsFile = dir.filePath("options.json");
        QVERIFY(saveExportOptions(optionsFile, options));

        // The options file gives the kind when the output's extension does not.
        const QString out = dir.filePath("ranged.out");
        // Both ends of the range belong to it: the rows at 0.4 and 0.6 are exported, those at 0.2
        // and 0.8 are not.
        Run r = cli({"convert", log, "-o", out, "--options", optionsFile, "--range", "0.4:0.6"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("RecordNumber;Engine speed\r\n2;2500\r\n3;3500\r\n"));
        QVERIFY(r.err.contains("2 record(s) are exported!"));

        // Flags override the file.
        const QString csv = dir.filePath("flags.csv");
        // Only the fields and the integer format are overridden. The caption still comes from the
        // options file, so the heading stays Engine speed.
        r = cli({"convert", log, "-o", csv, "--options", optionsFile, "--fields", "RPM",
                 "--int-format", "#,##0"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile g(csv);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), QByteArray("Engine speed\r\n1,500\r\n2,500\r\n3,500\r\n4,500\r\n"));

        const QString msl = dir.filePath("small.msl");
        // No row is at 0, so the range gives the rows at 0.2 and 0.4.
        r = cli(
            {"convert", log, "-o", msl, "--fields", "LogTime,RPM,BatVolts", "--range", "0:0.4"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile m(msl);
        QVERIFY(m.open(QIODevice::ReadOnly));
        QCOMPARE(m.readAll(), QByteArray("\"Brava 3 Data logger\"\r\nTime\tRPM\tBatVolts\r\n"
                                         "s\trpm\tV\r\n0.2\t1500\t12.5\r\n0.4\t2500\t12.5\r\n"));

        QCOMPARE(cli({"convert", log, "-o", dir.filePath("x.csv"), "--range", "5:1"}).exitCode, 2);
        QCOMPARE(cli({"convert", log, "-o", dir.filePath("y.csv"), "--range", "abc"}).exitCode, 2);
        // The log exists but is not an options file; that fails while it is read and so gives 1,
        // where the bad ranges above give 2.
        QCOMPARE(cli({"convert", log, "-o", dir.filePath("z.csv"), "--options", log}).exitCode, 1);
    }

    void aFailedLoadIsOneLineUnlessDebugOutputIsAsked()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("broken.tlg");
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a log file at all");
        f.close();
        const Run quiet = cli({"info", log});
        QCOMPARE(quiet.exitCode, 1);
        // The names of the logging categories begin with this, so finding it would mean that
        // internal messages reach the user.
        QVERIFY2(!quiet.err.contains("tq."), qPrintable(quiet.err));
#ifdef NDEBUG
        // The line count is checked only in builds that define NDEBUG; the check above holds for
        // all builds.
        QCOMPARE(quiet.err.count(u'\n'), 1);
#endif
        // The same failure with the debug categories switched on: the exit code stays and the
        // details appear.
        const Run verbose = cli({"info", log}, toolEnvironment(QStringLiteral("tq.*.debug=true")));
        QCOMPARE(verbose.exitCode, 1);
        QVERIFY2(verbose.err.contains("tq.store"), qPrintable(verbose.err));
    }

    void noLoggerAndBadUsageAreReported()
    {
        EcuProcess ecu({"--no-logger"});
        const QString dev = ecu.device();
        QTemporaryDir dir;
        const Run r = cli({"--device", dev, "download", "-o", dir.filePath("x.tlg")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("Cant find logger"));
        // The logger is looked for before the output is created, so a failed search leaves no
        // file.
        QVERIFY(!QFile::exists(dir.filePath("x.tlg")));
        // The unit answers, but with rate 0 it has no logger: status says what the download
        // says.
        const Run status = cli({"--device", dev, "status"});
        QCOMPARE(status.exitCode, 1);
        QVERIFY2(status.err.contains("Cant find logger"), qPrintable(status.err));
        QVERIFY2(!status.out.contains("logger found"), status.out.constData());
        const Run asJson = cli({"--device", dev, "--json", "status"});
        QCOMPARE(asJson.exitCode, 1);
        // Attached and logger are separate answers: the unit replies, yet it has nothing that
        // records. A script has to look at both.
        QCOMPARE(json(asJson)["attached"].toBool(), true);
        QCOMPARE(json(asJson)["logger"].toBool(), false);
        QCOMPARE(json(asJson)["status"].toString(), QString("Cant find logger"));
        QCOMPARE(
            cli({"--device", dev, "download", "-o", dir.filePath("no/such/folder/x.tlg")}).exitCode,
            1);
        QCOMPARE(cli({"frobnicate"}).exitCode, 2);
        // An input log that does not exist counts as bad usage, 2, while a file that is there but
        // broken gives 1.
        QCOMPARE(cli({"info", dir.filePath("missing.tlg")}).exitCode, 2);
        const Run bad = cli({"--device", "/dev/nonexistent-tty", "status"});
        QCOMPARE(bad.exitCode, 1);
    }

    // Every program's --version: the version line scripts read, then the licence; without a
    // display, as on a build machine.
    void everyProgramsVersionNamesItsLicence_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("program");
        QTest::newRow("cli") << QStringLiteral(TQ_CLI_PATH) << "tarnquillo-cli";
        QTest::newRow("ecusim") << QStringLiteral(TQ_ECUSIM_PATH) << "tarnquillo-ecusim";
#ifdef TQ_DESKTOP_PATH
        // The desktop program is checked only where the build supplies its path.
        QTest::newRow("desktop") << QStringLiteral(TQ_DESKTOP_PATH) << "tarnquillo";
#endif
    }
    void everyProgramsVersionNamesItsLicence()
    {
        QFETCH(QString, path);
        QFETCH(QString, program);
        // Taking away the display variables makes a program fail if it opens a window system
        // before it answers --version.
        QProcessEnvironment env = toolEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(path, {QStringLiteral("--version")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
        // Makes sure that the two lines read below exist.
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join(u'\n')));
        // The whole line is compared, program name, one space and version, because scripts take it
        // apart.
        QCOMPARE(lines.at(0), program + QStringLiteral(" " TQ_EXPECTED_VERSION));
        QCOMPARE(lines.at(1),
                 QStringLiteral(
                     "Licence: GPL-3.0-or-later <https://www.gnu.org/licenses/gpl-3.0.html>"));
    }
};

// Pictures are only read back here and not shown, so the test program needs no display of its own.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_Cli.moc"
