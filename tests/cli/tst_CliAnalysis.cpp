// SPDX-License-Identifier: GPL-3.0-or-later
// tarnquillo-cli's table command, and convert with math channels and a filter: exact bytes.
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

// The tests compare the three parts of the result separately: the exit code, standard output as
// bytes and standard error as text.
Run cli(const QStringList &args)
{
    return tq::testing::runCli(args);
}

using Cell = std::optional<double>;

// RecordNumber, LogTime, RPM, TPS, FR1 per row; a missing value is null.
void writeLog(const QString &path, const std::vector<std::array<Cell, 5>> &rows)
{
    LogTable t;
    // The loop pairs fields[i] with row[i], so this order has to match the order of the values in
    // every row that a test writes.
    const int fields[5] = {LogTable::RecordNumber, LogTable::LogTime, LogTable::RPM, LogTable::TPS,
                           LogTable::FR1};
    for (const auto &row : rows) {
        const auto r = t.insert();
        for (int i = 0; i < 5; ++i) {
            // A skipped cell leaves its field unset in the inserted row, and that is what the
            // command later counts as null. Storing 0 instead would turn a missing TPS into a real
            // value in the first Y bin.
            if (!row[std::size_t(i)])
                continue;
            // The table's own field type picks the setter. The cast to qint64 drops a fraction, so
            // 1.5 given for an integer field would be stored as 1; such fields need whole numbers
            // in the test rows.
            if (t.field(fields[i]).type == FieldType::Integer)
                t.setInt(r, fields[i], qint64(*row[std::size_t(i)]));
            else
                t.setFloat(r, fields[i], *row[std::size_t(i)]);
        }
    }
    t.post();
    // QVERIFY leaves the enclosing function with a bare return when it fails, so this helper has
    // to return void.
    QVERIFY(DataLogData().saveToFile(t, path).ok());
}

// The cells of the table tests: values on edges, beyond the last edge, and nulls.
void writeTableLog(const QString &path)
{
    const std::nullopt_t n = std::nullopt;
    // With X edges 0 to 3000 and Y edges 0, 50, 100, record 7 lies exactly on both last edges,
    // record 8 is one past the X end and record 12 one below its start. Records 9 and 10 lack TPS
    // and FR1. Several tests share these rows, so a changed value shifts the expected counts and
    // means in each of them.
    writeLog(path, {{1, 0.2, 500, 10, 14.0},
                    {2, 0.4, 900, 20, 15.0},
                    {3, 0.6, 1000, 10, 13.0},
                    {4, 0.8, 1500, 60, 12.0},
                    {5, 1.0, 1999, 70, 12.5},
                    {6, 1.2, 1200, 80, 13.5},
                    {7, 1.4, 3000, 100, 11.0},
                    {8, 1.6, 3001, 50, 14.0},
                    {9, 1.8, 2500, n, 14.0},
                    {10, 2.0, 2500, 50, n},
                    {11, 2.2, 2500, 50, 16.0},
                    {12, 2.4, -1, 10, 14.0},
                    {13, 2.6, 600, 30, 14.5}});
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives empty bytes, so a missing output shows up as a failed
    // comparison with the expected text.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test writes a small log into its own temporary folder, runs the command line on it and
// compares output, messages and exit code. Exit code 2 stands for a wrong argument; 1 stands for a
// run that fails on what it finds, such as an existing output file, a cycle in the channels file
// or a range without rows. Expected texts are exact, so a change in number format, wording or key
// order fails here. The _data slots supply the rows for the test of the same name.
class TestCliAnalysis : public QObject {
    Q_OBJECT
private slots:
    void tableWritesCsvAndJson()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("cells.tlg");
        writeTableLog(log);
        // The step form 0:3000:1000 and the list form 0,50,100 are both exercised. --min-hits and
        // its value must stay last, because the max run below cuts them off by position.
        const QStringList args = {"table",   log,        "--x",        "RPM",     "--y",
                                  "TPS",     "--z",      "FR1",        "--xbins", "0:3000:1000",
                                  "--ybins", "0,50,100", "--min-hits", "2"};
        Run r = cli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // A cell shows the mean only from two hits on. RPM 500, 900 and 600 give (14 + 15 + 14.5)
        // / 3 = 14.5, while the single row at 1000 leaves its cell empty. The last cell holds
        // record 7, since the final edges are inclusive, and record 11: (11 + 16) / 2 = 13.5.
        QCOMPARE(r.out, QByteArray("Y\\X,0,1000,2000\n0,14.5,,\n50,,12.666666666666666,13.5\n"));
        // The 13 rows split into 9 inside the cells, 2 outside (RPM 3001 and -1) and 2 with a
        // null, so no row is counted twice.
        QCOMPARE(r.err, QStringLiteral("13 rows passed the filter; 2 outside the cells; 2 with a "
                                       "null X, Y or Z\n"));

        r = cli(QStringList(args) << "--json");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Unlike the CSV, the JSON tells a cell with too few hits from an empty one: both have a
        // null value, but the first keeps its count of 1.
        QCOMPARE(r.out,
                 QByteArray(R"({"x": {"channel": "RPM", "edges": [0, 1000, 2000, 3000]}, "y": )"
                            R"({"channel": "TPS", "edges": [0, 50, 100]}, "z": "FR1", "stat": )"
                            R"("mean", "min_hits": 2, "rows": 13, "outside": 2, "null": 2, )"
                            R"("cells": [[{"count": 3, "value": 14.5}, {"count": 1, "value": )"
                            R"(null}, {"count": 0, "value": null}], [{"count": 0, "value": )"
                            R"(null}, {"count": 3, "value": 12.666666666666666}, {"count": 2, )"
                            R"("value": 13.5}]]})"
                            "\n"));

        // The filter, the statistic and a file.
        const QString out = dir.filePath("max.csv");
        // Drops "--min-hits" and "2" from the end, so that the option is given once, with 1, in
        // the new list.
        QStringList maxArgs = args.mid(0, args.size() - 2);
        maxArgs << "--filter"
                << "RPM < 3000"
                << "--stat"
                << "max"
                << "--min-hits"
                << "1"
                << "-o" << out;
        r = cli(maxArgs);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // One hit is now enough, so the lone row at RPM 1000 shows its 13. The filter removes the
        // row at exactly 3000, which leaves 16 as the one value in the last cell.
        QCOMPARE(readAll(out), QByteArray("Y\\X,0,1000,2000\n0,15,13,\n50,,13.5,16\n"));
        // RPM < 3000 removes 3000 and 3001, leaving 11 rows. Only RPM -1 is still outside, because
        // a filtered row is not counted there.
        QCOMPARE(r.err, QStringLiteral("11 rows passed the filter; 1 outside the cells; 2 with a "
                                       "null X, Y or Z\n"));
        QCOMPARE(cli(maxArgs).exitCode, 1); // exists, no Yes
    }

    void withoutYTheTableIsAHistogram()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("cells.tlg");
        writeTableLog(log);
        // The channel is given in lower case and still found; the JSON below reports it as RPM.
        // Counting needs no --z.
        const QStringList args = {
            "table",  log,     "--x",        "rpm", "--xbins", "0,1000,2000,3000",
            "--stat", "count", "--min-hits", "1"};
        Run r = cli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The Y label is empty because there is no Y axis. The third count is 4: three rows at
        // 2500 and the one at 3000 on the closing edge.
        QCOMPARE(r.out, QByteArray("Y\\X,0,1000,2000\n,3,4,4\n"));
        r = cli(QStringList(args) << "--json");
        // No row is null here although TPS and FR1 have gaps, because only the channels in use are
        // checked: 3 + 4 + 4 in the cells and 2 outside make 13.
        QCOMPARE(r.out,
                 QByteArray(R"({"x": {"channel": "RPM", "edges": [0, 1000, 2000, 3000]}, "y": )"
                            R"(null, "z": null, "stat": "count", "min_hits": 1, "rows": 13, )"
                            R"("outside": 2, "null": 0, "cells": [[{"count": 3, "value": 3}, )"
                            R"({"count": 4, "value": 4}, {"count": 4, "value": 4}]]})"
                            "\n"));
    }

    void tableUsesMathChannelsAndDefaultEdges()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("cells.tlg");
        writeTableLog(log);
        const QString channels = dir.filePath("channels.json");
        QFile f(channels);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"([{"name": "Lambda", "formula": "FR1 / 16", "min": 0.5, "max": 1.3}])");
        // Closing flushes the buffered bytes, so the file is complete before the command reads it.
        f.close();
        // RPM's default cells are 500 wide from 0; Lambda's 16 over its own range.
        const Run r = cli({"table", log, "--x", "RPM", "--z", "Lambda", "--channels", channels,
                           "--filter", "Lambda >= 0.75 && RPM < 1000", "--json"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Lambda >= 0.75 means FR1 >= 12, and with RPM < 1000 four rows remain: 500, 900, 600 and
        // -1, the last one outside. The other three fall in the cell from 500 to 1000, with a mean
        // of 14.5 / 16 = 0.90625. Just the start of the output is compared, up to the third cell.
        QVERIFY2(r.out.startsWith(R"({"x": {"channel": "RPM", "edges": [0, 500, 1000, 1500, )"
                                  R"(2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000, )"
                                  R"(6500, 7000, 7500, 8000, 8500, 9000, 9500]}, "y": null, )"
                                  R"("z": "Lambda", "stat": "mean", "min_hits": 3, "rows": 4, )"
                                  R"("outside": 1, "null": 0, "cells": [[{"count": 0, "value": )"
                                  R"(null}, {"count": 3, "value": 0.90625}, {"count": 0, )"),
                 r.out.constData());
    }

    // The window's default load bins followed its display settings (-100 to 400 kPa in 31.25),
    // table's did not (-90 to 150 in 15): both take the chart ranges of the settings file, and
    // its air/fuel display.
    void tableDefaultsFollowTheDisplaySettingsAsTheWindowDoes_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("start");
        // Sixteen cells over -100 to 400 give a width of 500 / 16 = 31.25. This row also pins the
        // default of three minimum hits.
        QTest::newRow("kPa") << QByteArray("[APPLICATION]\r\nPress=0\r\n")
                             << QStringList{"--x", "Pressure"}
                             << QByteArray(R"({"x": {"channel": "Pressure", "edges": [-100, )"
                                           R"(-68.75, -37.5, -6.25, 25, 56.25, 87.5, 118.75, )"
                                           R"(150, 181.25, 212.5, 243.75, 275, 306.25, 337.5, )"
                                           R"(368.75, 400]}, "y": null, "z": null, "stat": )"
                                           R"("count", "min_hits": 3, )");
        // The same channel gets other edges in the other unit: from -45 in steps of 14.0625. The
        // expected text stops after three edges, which is enough to fix start and width.
        QTest::newRow("second pressure unit")
            << QByteArray("[APPLICATION]\r\nPress=1\r\n") << QStringList{"--x", "Pressure"}
            << QByteArray(R"({"x": {"channel": "Pressure", "edges": [-45, -30.9375, -16.875, )");
        // With a stoichiometric ratio of 10, the edges 1 and 1.0375 stand for air/fuel 10 and
        // 10.375, and the channel name carries the unit.
        QTest::newRow("lambda")
            << QByteArray("[APPLICATION]\r\nAirFuel=Lambda\r\nStoich=10\r\n")
            << QStringList{"--x", "FR1"}
            << QByteArray("{\"x\": {\"channel\": \"FR1 (lambda)\", \"edges\": [1, 1.0375, ");
    }
    void tableDefaultsFollowTheDisplaySettingsAsTheWindowDoes()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, start);
        QTemporaryDir dir;
        const QString log = dir.filePath("cells.tlg");
        writeTableLog(log);
        const QString ini = dir.filePath("TARNQUILLO.INI");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings);
        f.close();
        // --settings and --json stand before the command name here, so this also covers options
        // given ahead of it. --stat count spares the rows a --z.
        const Run r =
            cli(QStringList{"--settings", ini, "--json", "table", log, "--stat", "count"} + args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(start), r.out.constData());
    }

    void badTableArgumentsAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // This row has no --z either, yet the channel is what gets reported: the names are checked
        // before the missing Z.
        QTest::newRow("unknown channel")
            << QStringList{"--x", "Oil"} << 2
            << "tarnquillo-cli: --x: unknown channel \"Oil\"; known: RecordNumber, LogTime, RPM, "
               "Pressure, FR1, FR2, IgnTiming, TPS, InjMS, BatVolts, WTemp, ATemp, StagedInj\n";
        // Positions count from 1: in "TPS >> 5" the second > is the sixth character.
        QTest::newRow("bad filter")
            << QStringList{"--x", "RPM", "--z", "FR1", "--filter", "TPS >> 5"} << 2
            << "tarnquillo-cli: --filter: Syntax error at position 6 near \">\": Unexpected "
               "token\n";
        // Without --stat the statistic is the mean, which has nothing to average when no Z is
        // given.
        QTest::newRow("no z") << QStringList{"--x", "RPM"} << 2
                              << "tarnquillo-cli: the mean needs --z\n";
        QTest::newRow("bad stat") << QStringList{"--x", "RPM", "--z", "FR1", "--stat", "median"}
                                  << 2
                                  << "tarnquillo-cli: unknown statistic \"median\" (mean, min, "
                                     "max, count, std)\n";
        // Edges have to increase, so 5,1 is refused and not sorted.
        QTest::newRow("bad bins") << QStringList{"--x", "RPM", "--z", "FR1", "--xbins", "5,1"} << 2
                                  << "tarnquillo-cli: --xbins: \"5,1\": bin edges must be at "
                                     "least two increasing numbers\n";
        // 400 GB of cells: refused before anything of that size is allocated.
        QTest::newRow("ten billion cells")
            << QStringList{"--x", "RPM",     "--xbins",        "0:100000:1", "--y",
                           "TPS", "--ybins", "-50000:50000:1", "--stat",     "count"}
            << 2
            << "tarnquillo-cli: 100,000 x 100,000 bins make 10,000,000,000 cells; a table holds "
               "at most 1,000,000\n";
    }
    void badTableArgumentsAreUsageErrors()
    {
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString log = dir.filePath("cells.tlg");
        writeTableLog(log);
        const Run r = cli(QStringList{"table", log} + extra);
        QCOMPARE(r.exitCode, code);
        QCOMPARE(r.err, message);
        // A refused command leaves standard output empty, so a script that reads it gets no
        // partial table.
        QVERIFY(r.out.isEmpty());
    }

    void convertExportsMathChannelsOfTheFilteredRows()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("small.tlg");
        const std::nullopt_t n = std::nullopt;
        writeLog(log, {{1, 0.2, 1000, 0, 14.7}, {2, 0.4, 1500, 0, n}, {3, 0.6, 2500, 0, 13.23}});
        const QString channels = dir.filePath("channels.json");
        QFile f(channels);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // RPM[-1] reads the row before the current one. Only Lambda gets a pattern, so that both
        // ways of formatting are seen in one export.
        f.write(R"([{"name": "Lambda", "formula": "FR1 / 14.7", "pattern": "0.00"},
                    {"name": "Prev RPM", "formula": "RPM[-1]"}])");
        f.close();
        const QString csv = dir.filePath("small.csv");
        const Run r = cli({"convert", log, "-o", csv, "--channels", channels, "--filter",
                           "RPM > 1000", "--fields", "RecordNumber,RPM,Lambda,Prev RPM"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Offsets reach rows the filter leaves out: the channels belong to the whole log. Lambda
        // is in its own pattern, Prev RPM, without one, in the float format.
        QCOMPARE(readAll(csv), QByteArray("RecordNumber;RPM;Lambda;Prev RPM\r\n"
                                          "2;1,500;;1,000.000\r\n"
                                          "3;2,500;0.90;1,500.000\r\n"));
        // Record 1, at exactly 1000, fails RPM > 1000. It still supplies the 1,000.000 that record
        // 2 shows as Prev RPM.
        QVERIFY2(r.err.startsWith(QStringLiteral("Filter: 2 of 3 rows\n")), qPrintable(r.err));

        // A list with a cycle is refused and nothing is written.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A needs B and B needs A, so neither can be computed first. The same path is rewritten,
        // and the message has to name it.
        f.write(R"([{"name": "A", "formula": "B"}, {"name": "B", "formula": "A + 1"}])");
        f.close();
        const QString other = dir.filePath("other.csv");
        const Run bad = cli({"convert", log, "-o", other, "--channels", channels});
        QCOMPARE(bad.exitCode, 1);
        QCOMPARE(bad.err, QStringLiteral("tarnquillo-cli: %1: Math channels form a cycle: A -> B "
                                         "-> A\n")
                              .arg(channels));
        QVERIFY(!QFile::exists(other));
    }

    void convertWritesAirFuelAsLambdaWhenAsked()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("small.tlg");
        writeLog(log, {{1, 0.2, 1000, 0, 19.6}, {2, 0.4, 1500, 0, std::nullopt}});
        const QString csv = dir.filePath("l.csv");
        Run r = cli({"convert", log, "-o", csv, "--fields", "RecordNumber,FR1", "--lambda", "9.8"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // 19.6 / 9.8 = 2.000. The header stays FR1, and the missing value stays an empty field and
        // does not become 0.
        QCOMPARE(readAll(csv), QByteArray("RecordNumber;FR1\r\n1;2.000\r\n2;\r\n"));
        // A ratio of 0 cannot divide the values, so it is refused as a wrong argument.
        r = cli({"convert", log, "-o", dir.filePath("x.csv"), "--lambda", "0"});
        QCOMPARE(r.exitCode, 2);
    }

    // --range outside the log said "N rows drawn" of the whole log and wrote empty bands with
    // exit 0: the rows of the range are counted, and none is a failure that writes nothing.
    void plotRangeSaysHowManyRowsItHoldsAndFailsWhenNone()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("run.tlg");
        writeLog(log, {{1, 0.2, 1000, 0, 14.7},
                       {2, 0.4, 1500, 0, 14.7},
                       {3, 0.6, 2500, 0, 13.2},
                       {4, 0.8, 3000, 0, 12.9}});
        const QString png = dir.filePath("chart.png");
        // Both ends belong to the range: 0.3 to 0.6 takes the rows at 0.4 and at 0.6, which makes
        // 2 of 4.
        Run r = cli({"plot", log, "-o", png, "--size", "400x300", "--range", "0.3:0.6"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // (Qt may say first that it has no runtime folder.)
        const QString drawn =
            QStringLiteral("%1: 2 of 4 rows drawn (LogTime 0.3 to 0.6 s), 400x300\n").arg(png);
        QVERIFY2(r.err.endsWith(drawn), qPrintable(r.err));
        QVERIFY(QFile::exists(png));

        const QString none = dir.filePath("none.png");
        // The range is well formed but the log ends at 0.8 s, so this is a failed run with code 1
        // and not a usage error.
        r = cli({"plot", log, "-o", none, "--size", "400x300", "--range", "100:200"});
        QCOMPARE(r.exitCode, 1);
        const QString noRows = QStringLiteral("tarnquillo-cli: --range 100:200: %1 has no rows "
                                              "there (its LogTime runs from 0.2 to 0.8 s)\n")
                                   .arg(log);
        QVERIFY2(r.err.endsWith(noRows), qPrintable(r.err));
        QVERIFY(!QFile::exists(none));
    }

    // A log file is written as read: an export kind or choice given with one was ignored
    // without a word. It is a usage error, and nothing is written.
    void exportChoicesForALogFileAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("message"); // %1: the output
        QTest::newRow("kind") << QStringList{"--kind", "csv"}
                              << "tarnquillo-cli: --kind csv conflicts with \"%1\", a log file "
                                 "(.tlg); name the output .csv or leave --kind out\n";
        QTest::newRow("range") << QStringList{"--range", "0:1"}
                               << "tarnquillo-cli: --range is for exports, not for the log file "
                                  "\"%1\"\n";
        // Two options at once check that the message lists them together and changes to the
        // plural.
        QTest::newRow("fields and lambda")
            << QStringList{"--fields", "RPM", "--lambda", "14.7"}
            << "tarnquillo-cli: --fields, --lambda are for exports, not for the log file \"%1\"\n";
    }
    void exportChoicesForALogFileAreUsageErrors()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString log = dir.filePath("small.tlg");
        writeLog(log, {{1, 0.2, 1000, 0, 14.7}});
        const QString out = dir.filePath("copy.tlg");
        const Run r = cli(QStringList{"convert", log, "-o", out} + extra);
        QCOMPARE(r.exitCode, 2);
        // The output path is known only at run time, so the data rows carry %1 for it.
        QCOMPARE(r.err, message.arg(out));
        // Also a precondition for the next run, which would otherwise meet an existing file.
        QVERIFY(!QFile::exists(out));
        // The same log file without them, and --kind tlg, which agrees with it.
        const Run ok = cli({"convert", log, "-o", out, "--kind", "tlg"});
        QVERIFY2(ok.exitCode == 0, qPrintable(ok.err));
        QVERIFY(QFile::exists(out));
    }
};

// The main function needs only a core application. The moc file has to be included below because
// the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestCliAnalysis)
#include "tst_CliAnalysis.moc"
