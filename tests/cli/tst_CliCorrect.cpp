// SPDX-License-Identifier: GPL-3.0-or-later
// tarnquillo-cli's correct command: the percent table, the new map and the JSON, as exact bytes.
#include "CliRun.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tq;

namespace {

using Run = tq::testing::CliRun;

Run cli(const QStringList &args)
{
    // Passes the list on unchanged, so a test controls the full command line, the command name
    // included.
    return tq::testing::runCli(args);
}

using Row = std::array<double, 7>; // LogTime, RPM, Pressure, FR1, TPS, InjMS, WTemp

void writeLog(const QString &path, const std::vector<Row> &rows)
{
    LogTable t;
    // Has to follow the order of the values in Row, as the loop pairs the two by index.
    // RecordNumber is left unset, because these tests do not look at it.
    const int fields[7] = {LogTable::LogTime, LogTable::RPM,   LogTable::Pressure, LogTable::FR1,
                           LogTable::TPS,     LogTable::InjMS, LogTable::WTemp};
    for (const auto &row : rows) {
        const auto r = t.insert();
        for (int i = 0; i < 7; ++i) {
            // Integer fields take the value with its fraction cut off, so rows should give them
            // whole numbers.
            if (t.field(fields[i]).type == FieldType::Integer)
                t.setInt(r, fields[i], qint64(row[std::size_t(i)]));
            else
                t.setFloat(r, fields[i], row[std::size_t(i)]);
        }
    }
    t.post();
    QVERIFY(DataLogData().saveToFile(t, path).ok());
}

// Five rows 10 % lean at (2000, 0) after a first row the throttle rule cannot judge, one rich row
// on (1000, 100) and one beyond the X axis.
const std::vector<Row> kRun = {
    {0.0, 2000, 0, 16.17, 10, 2, 80},   {0.1, 2000, 0, 16.17, 10, 2, 80},
    {0.2, 2000, 0, 16.17, 10, 2, 80},   {0.3, 2000, 0, 16.17, 10, 2, 80},
    {0.4, 2000, 0, 16.17, 10, 2, 80},   {0.5, 2000, 0, 16.17, 10, 2, 80},
    {0.6, 1000, 100, 13.23, 10, 2, 80}, {0.7, 4000, 50, 14.7, 10, 2, 80}};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as empty and then fails the comparison with the expected bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The QFile closes when the function returns, which flushes the bytes before a command opens
    // the file.
    f.write(bytes);
}

QStringList baseArgs(const QString &log)
{
    // The log stands at index 1, and the test with two logs inserts its second one right after it.
    // The X axis is a list of breakpoints, so 1000:3000:1000 means the points 1000, 2000 and 3000.
    // With "after start" switched off, five named filters remain in the reports.
    return {"correct", log,        "--x",     "RPM",   "--xaxis",     "1000:3000:1000",
            "--y",     "Pressure", "--yaxis", "0,100", "--no-filter", "after start"};
}

} // namespace

// The tests run the correction on kRun or a variation of it. Each row gives a factor, measured
// over target, to the map points near it; a point with enough hits then shows the change in
// percent and scales the map cell. Rows that do not count are tallied by reason, and most tests
// check that tally together with the result. Because the expected numbers are worked out from
// kRun, a change to its rows reaches nearly every test here.
class TestCliCorrect : public QObject {
    Q_OBJECT
private slots:
    void thePercentTableGoesToStandardOutput()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeLog(log, kRun);
        const Run r = cli(baseArgs(log));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // 16.17 / 14.7 = 1.1, shown as 10 percent. The rich row at (1000, 100) is a single hit,
        // too few under the defaults, so its cell stays empty.
        QCOMPARE(r.out, QByteArray("Y\\X,1000,2000,3000\n0,,10,\n100,,,\n"));
        // 6 used, 1 filtered and 1 outside make up the 8 rows. The filtered one is the first row,
        // which has no earlier TPS to take a rate from.
        QCOMPARE(r.err,
                 QString(log + ": 8 rows; 6 used, 1 filtered, 1 outside the axes, 0 with a null "
                               "X, Y or measured value, 0 delayed past the last row\n"
                               "removed by filter: engine warm (WTemp >= 70) 0, steady throttle "
                               "(|ddt(TPS)| <= 20) 1, engine running (RPM >= 500) 0, fuel on "
                               "(InjMS > 0) 0, sensor alive (9 <= AFR <= 20) 0\n"));
    }

    void theJsonAndTheNewMapKeepTheirBytes()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeLog(log, kRun);
        const QString map = dir.filePath("fuel.csv");
        // Semicolons and decimal commas are read here, while the new map is written with commas
        // and points, so input and output styles are independent.
        writeFile(map, "Y\\X;1000;2000;3000\n0;40,0;50,0;60,0\n100;45,0;55,0;65,0\n");
        const QString out = dir.filePath("new.csv");
        const QString changes = dir.filePath("changes.tsv");
        QStringList args = baseArgs(log);
        args << "--map" << map << "-o" << out << "--changes" << changes << "--json";
        const Run r = cli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Only the cell at (2000, 0) changes: 50 * 1.1 = 55. The others keep their old value,
        // including 45, whose one hit is not enough for a change.
        QCOMPARE(readAll(out), QByteArray("Y\\X,1000,2000,3000\n0,40,55,60\n100,45,55,65\n"));
        QCOMPARE(readAll(changes), QByteArray("Y\\X\t1000\t2000\t3000\n0\t\t10\t\n100\t\t\t\n"));
        // The part shared by the cells without hits. It ends in a comma and a space, so the "new"
        // value has to follow it directly.
        const QByteArray empty = R"("hits": 0, "weight": 0, "mean": null, "median": null, )"
                                 R"("mad": null, "confidence": "none", "change": null, )";
        // The JSON gives the change as a factor, 1.1, where the tables give percent. The cell with
        // one hit still reports its mean of 0.9, but with confidence "none" and a null change.
        QCOMPARE(r.out,
                 QByteArray(R"({"x": {"channel": "RPM", "axis": [1000, 2000, 3000]}, )"
                            R"("y": {"channel": "Pressure", "axis": [0, 100]}, )"
                            R"("measured": "FR1", "target": 14.7, "delay": 0, )"
                            R"("method": "bilinear", "rows": 8, "used": 6, "outside": 1, )"
                            R"("null": 0, "filtered": {"engine warm": 0, "steady throttle": 1, )"
                            R"("engine running": 0, "fuel on": 0, "sensor alive": 0}, )"
                            R"("cells": [[{)" +
                            empty + R"("new": 40}, )" +
                            R"({"hits": 5, "weight": 5, "mean": 1.1, "median": 1.1, "mad": 0, )"
                            R"("confidence": "medium", "change": 1.1, "new": 55}, {)" +
                            empty + R"("new": 60}], )" +
                            R"([{"hits": 1, "weight": 1, "mean": 0.9, "median": 0.9, "mad": 0, )"
                            R"("confidence": "none", "change": null, "new": 45}, {)" +
                            empty + R"("new": 55}, {)" + empty + R"("new": 65}]]})" + "\n"));
        QCOMPARE(cli(args).exitCode, 1); // the files exist and nobody said yes
    }

    void twoLogsGiveWhatOneLogOfBothGives()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.tlg"), b = dir.filePath("b.tlg"),
                      both = dir.filePath("both.tlg");
        // Splits the run after the row at 0.3 s, so the lean rows are spread over both logs.
        std::vector<Row> first(kRun.begin(), kRun.begin() + 4),
            second(kRun.begin() + 4, kRun.end());
        // As the first row of its own log it has no TPS rate, but in the joined log it does. Were
        // it warm, the joined log would use one row more than the two separate ones.
        second.front()[6] = 50; // cold: removed with or without a row before it
        writeLog(a, first);
        writeLog(b, second);
        std::vector<Row> all = first;
        all.insert(all.end(), second.begin(), second.end());
        writeLog(both, all);
        QStringList two = baseArgs(a);
        // Puts the second log behind the first, ahead of the options.
        two.insert(2, b);
        two << "--min-hits"
            << "1"
            << "--min-weight"
            << "0";
        QStringList one = baseArgs(both);
        one << "--min-hits"
            << "1"
            << "--min-weight"
            << "0";
        const Run r2 = cli(two), r1 = cli(one);
        QVERIFY2(r2.exitCode == 0, qPrintable(r2.err));
        // With one hit allowed, the rich row now shows as well: 13.23 / 14.7 = 0.9, or -10
        // percent.
        QCOMPARE(r2.out, QByteArray("Y\\X,1000,2000,3000\n0,,10,\n100,-10,,\n"));
        QCOMPARE(r1.out, r2.out);
        // Each log has its own summary. The first loses its opening row to the throttle rule; the
        // second loses the cold row and the one at 4000 RPM, which leaves 3 and 2.
        QVERIFY(r2.err.startsWith(a + ": 4 rows; 3 used"));
        QVERIFY(r2.err.contains(b + ": 4 rows; 2 used"));
    }

    void aThresholdAndAFormulaRemoveRows()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeLog(log, kRun);
        QStringList args = baseArgs(log);
        // The coolant is at 80 in all rows, so a threshold of 90 removes the 8 of them.
        args << "--set-filter"
             << "engine warm=90"
             << "--filter"
             << "RPM < 3000"
             << "--json";
        const Run r = cli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // A row is counted outside the axes only once the filters let it through.
        QVERIFY2(r.out.contains(R"("used": 0, "outside": 0, "null": 0, "filtered": )"
                                R"({"engine warm": 8, "steady throttle": 1, "engine running": 0, )"
                                R"("fuel on": 0, "sensor alive": 0, "formula": 1})"),
                 r.out.constData());
    }

    void aTargetTableAndADelayCurveAreNamedInTheJson()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeLog(log, kRun);
        const QString target = dir.filePath("target.csv");
        // 16.17 wanted at (2000, 0): the lean rows are on target there.
        writeFile(target, "Y\\X,1000,3000\n0,16.17,16.17\n100,13.23,13.23\n");
        QStringList args = baseArgs(log);
        args << "--target-table" << target << "--delay-curve"
             << "1000:0.1,3000:0.05"
             << "--min-hits"
             << "1"
             << "--min-weight"
             << "0"
             << "--json";
        const Run r = cli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The table's path and the curve's points replace the plain numbers that "target" and
        // "delay" hold in a run without them.
        const QByteArray head = QByteArray(R"("measured": "FR1", "target": {"table": )") + '"' +
                                target.toUtf8() + '"' +
                                R"(}, "delay": [[1000, 0.1], [3000, 0.05]], )";
        QVERIFY2(r.out.contains(head), r.out.constData());
        // At 2000 RPM the curve gives 0.075 s: four lean rows read 16.17 against their target
        // of 16.17 (factor 1); the last one reads on the way to the rich row. The rich row at
        // 1000 RPM reads 0.1 s on, the last row's 14.7, against 13.23: 14.7 / 13.23. The last
        // row, at 4000 RPM held at 0.05 s, would read past the end.
        QVERIFY2(r.out.contains(R"("rows": 8, "used": 6, "outside": 0, "null": 0, )"),
                 r.out.constData());
        // The last lean row reads at 0.575 s, three quarters of the way from 16.17 to 13.23, which
        // is 13.965. Its factor is 13.965 / 16.17 = 0.864, so the mean is (4 + 0.864) / 5 = 0.973.
        QVERIFY2(r.out.contains(R"({"hits": 5, "weight": 5, "mean": 0.97)"), r.out.constData());
        // Four of the five factors are 1, so the one odd reading moves the mean but neither the
        // median nor the deviation.
        QVERIFY2(r.out.contains(R"("median": 1, "mad": 0, "confidence": "medium", )"),
                 r.out.constData());
        QVERIFY2(r.out.contains(R"([{"hits": 1, "weight": 1, "mean": 1.111111111111111, )"),
                 r.out.constData());
        // That row is also beyond the X axis, yet "outside" is 0 above: a row delayed past the end
        // is counted here alone.
        QVERIFY(r.err.contains("1 delayed past the last row"));
    }

    void badInputsAreNamed_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("-o without a map") << QStringList{"-o", "x.csv"} << QByteArray() << 2
                                          << "-o writes the new map, and needs --map";
        QTest::newRow("an unknown filter")
            << QStringList{"--no-filter", "engine cold"} << QByteArray() << 2
            << "--no-filter: unknown filter \"engine cold\"";
        QTest::newRow("a bad threshold")
            << QStringList{"--set-filter", "sensor alive=9"} << QByteArray() << 2
            << "--set-filter: \"9\" for \"sensor alive\" is not "
               "LOW:HIGH";
        // Breakpoints are numbered from 1. A map has to share the correction's axes, since cells
        // are matched by position; a mismatch lies in the file and gives code 1, not 2.
        QTest::newRow("a map on other axes")
            << QStringList{} << QByteArray("Y\\X,1000,2500,3000\n0,1,2,3\n100,4,5,6\n") << 1
            << "MAP: the map's X breakpoint 2 is 2500, the correction's is 2000";
        QTest::newRow("a map with a bad cell")
            << QStringList{} << QByteArray("Y\\X,1000,2000,3000\n0,1,2,3\n100,4,five,6\n") << 1
            << "MAP: line 3, column 3: \"five\" is not a number";
        QTest::newRow("an unknown measured channel")
            << QStringList{"--measured", "FR9"} << QByteArray() << 2
            << "measured: unknown channel \"FR9\"";
    }

    void badInputsAreNamed()
    {
        QFETCH(QStringList, extra);
        QFETCH(QByteArray, map);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeLog(log, kRun);
        QStringList args = baseArgs(log) + extra;
        const QString mapFile = dir.filePath("map.csv");
        if (!map.isEmpty()) {
            writeFile(mapFile, map);
            args << "--map" << mapFile;
            // The real path exists only at run time. The replacement is case sensitive, so the
            // lower-case "map's" in the message is left alone.
            message.replace(QStringLiteral("MAP"), mapFile);
        }
        const Run r = cli(args);
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.err.endsWith(QStringLiteral("tarnquillo-cli: ") + message + u'\n') ||
                     r.err == QStringLiteral("tarnquillo-cli: ") + message + u'\n',
                 qPrintable(r.err));
        // A failed correction prints no table, whichever of the two exit codes it ends with.
        QVERIFY(r.out.isEmpty());
    }
};

// The class is defined in this .cpp, so its moc output has to be included after it for the
// Q_OBJECT parts to link.
QTEST_GUILESS_MAIN(TestCliCorrect)
#include "tst_CliCorrect.moc"
