// SPDX-License-Identifier: GPL-3.0-or-later
// End to end: tarnquillo-cli against tarnquillo-ecusim under each fault of the line or the unit.
// The virtual ECU reports every reply it sent (and which ones it disturbed); the rows written
// are checked against that report and against the records of a simulator of the same options,
// decoded here with the scaling of a logger set to ECU model 1, normal boost, 5 reads a second.
#include "ecusim/EcuProcess.h"

#include "app/LogRepair.h"
#include "common/ProgramRun.h"
#include "ecusim/EcuSimulator.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <bit>

using namespace tq;
using tq::testing::EcuProcess;

namespace {

using Run = tq::testing::ProgramRun;

Run cli(const QStringList &args)
{
    return tq::testing::runProgram(QStringLiteral(TQ_CLI_PATH), args);
}

// What the virtual ECU reported for the log reads, one entry per read.
struct Served {
    QList<int> records;     // record numbers in the order they were sent
    QList<int> disturbed;   // those that carried stray bytes
    int disturbedReads = 0; // memory replies that carried stray bytes
};

QList<Served> readReport(const QString &path)
{
    QList<Served> reads;
    int memoryNoise = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return reads;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QList<QByteArray> w = raw.trimmed().split(' ');
        if (w[0] == "start") {
            reads.append(Served{});
            reads.back().disturbedReads = memoryNoise;
        } else if (w[0] == "record" && w.size() >= 2 && !reads.isEmpty()) {
            reads.back().records << w[1].toInt();
            if (w.size() == 3)
                reads.back().disturbed << w[1].toInt();
        } else if (w[0] == "memory" && w.size() == 3) {
            ++memoryNoise;
        }
    }
    return reads;
}

quint64 bits(double v)
{
    return std::bit_cast<quint64>(v);
}

// How row `row` differs from record `record` of the logger as the unit stores it; empty when
// it holds it.
QString rowDifference(const LogTable &t, int row, int record, const EcuSimulator &sim)
{
    if (t.intValue(row, LogTable::RecordNumber) != record)
        return QStringLiteral("row %1 is record %2").arg(row).arg(t.intValue(row, 0));
    if (bits(t.floatValue(row, LogTable::LogTime)) != bits(double(record) / 5.0))
        return QStringLiteral("record %1: log time %2").arg(record).arg(t.floatValue(row, 1));
    const auto &stored = sim.records();
    const QByteArray bytes =
        record <= int(stored.size()) ? stored[std::size_t(record - 1)] : QByteArray(11, char(0xFF));
    if (bytes.size() != 11)
        return QStringLiteral("record %1 of %2 bytes").arg(record).arg(bytes.size());
    const auto v = [&](int i) { return int(quint8(bytes[i])); };
    // A blank record is a gap: every channel null, not a sample of zeros.
    if (bytes == QByteArray(11, char(0xFF))) {
        for (int field = LogTable::RPM; field <= LogTable::StagedInj; ++field) {
            if (!t.isNull(row, field))
                return QStringLiteral("blank record %1 field %2: %3, expected no value")
                    .arg(record)
                    .arg(field)
                    .arg(t.text(row, field));
        }
        return {};
    }
    const std::pair<int, double> expected[] = {
        {LogTable::RPM, 50 * v(0)},
        {LogTable::Pressure, v(1) - 100},
        {LogTable::FR1, v(2) / 10.0},
        {LogTable::IgnTiming, v(3) / 5.0},
        {LogTable::TPS, v(4)},
        {LogTable::InjMS, (v(5) * 256 + v(6)) / 500.0},
        {LogTable::BatVolts, v(7) / 10.0},
        {LogTable::WTemp, v(8) - 20},
        {LogTable::ATemp, v(9) - 20},
        {LogTable::StagedInj, v(10)},
    };
    for (const auto &[field, value] : expected) {
        if (t.isNull(row, field))
            return QStringLiteral("record %1 field %2: no value").arg(record).arg(field);
        if (bits(t.floatValue(row, field)) != bits(value))
            return QStringLiteral("record %1 field %2: %3, expected %4")
                .arg(record)
                .arg(field)
                .arg(t.floatValue(row, field), 0, 'g', 17)
                .arg(value, 0, 'g', 17);
    }
    return {};
}

bool rowMatches(const LogTable &t, int row, int record, const EcuSimulator &sim)
{
    return rowDifference(t, row, record, sim).isEmpty();
}

// Row `row` must hold record `record` of the logger as the unit stores it.
void checkRow(const LogTable &t, int row, int record, const EcuSimulator &sim)
{
    const QString difference = rowDifference(t, row, record, sim);
    if (!difference.isEmpty())
        QFAIL(qPrintable(difference));
}

QString listText(const QList<int> &records)
{
    QStringList parts;
    for (int n : records)
        parts << QString::number(n);
    return parts.join(u' ');
}

// The lists of records named as possibly damaged ("Records that may be damaged: 1 6"): the
// download's, then, after a repair that could not settle every record, the ones left.
QList<QList<int>> damagedLists(const QString &err)
{
    QList<QList<int>> lists;
    const QString prefix = QStringLiteral("Records that may be damaged: ");
    for (const QString &line : err.split(u'\n')) {
        if (!line.startsWith(prefix))
            continue;
        lists.append(QList<int>{});
        for (const QString &n : line.mid(prefix.size()).split(u' ', Qt::SkipEmptyParts))
            lists.back() << n.toInt();
    }
    return lists;
}

QString noiseText(const QList<int> &records)
{
    return QStringLiteral("Noise on the line: %1 records may be damaged (first: record %2).")
        .arg(records.size())
        .arg(records.value(0));
}

} // namespace

class TestLinkFaults : public QObject {
    Q_OBJECT
private slots:
    // Each fault alone, and the pairs that meet: rows are exactly the first records the unit
    // served, in order; the message and exit code are the design's; the command ends within
    // the protocol's time-outs.
    void downloadUnderEachFault_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QList<int>>("blankAt");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("message");

        const QString finished = QStringLiteral("21 records written");
        const auto stopped = [](int n) {
            return QStringLiteral("The logger stopped answering after %1 records.").arg(n);
        };
        // 20 records: the two blank records after them end the log, the first as a row.
        QTest::newRow("clean") << QStringList{} << QList<int>{} << 0 << 21 << finished;
        QTest::newRow("paced line")
            << QStringList{"--baud", "19200"} << QList<int>{} << 0 << 21 << finished;
        // Memory replies wait for 660 ms, record replies for 660 ms.
        QTest::newRow("latency before the time-out")
            << QStringList{"--latency-ms", "450"} << QList<int>{} << 0 << 21 << finished;
        // A memory reply late for one try is taken by the next (the same request); a record
        // request is never repeated, so the first late record ends the download.
        QTest::newRow("latency after the time-out")
            << QStringList{"--latency-ms", "800"} << QList<int>{} << 1 << -1 << stopped(0);
        QTest::newRow("first reply dropped")
            << QStringList{"--drop-reply", "1"} << QList<int>{} << 1 << -1 << stopped(0);
        QTest::newRow("middle reply dropped")
            << QStringList{"--drop-reply", "11"} << QList<int>{} << 1 << 10 << stopped(10);
        QTest::newRow("last record's reply dropped")
            << QStringList{"--drop-reply", "20"} << QList<int>{} << 1 << 19 << stopped(19);
        QTest::newRow("stall at the start")
            << QStringList{"--stall-after", "0"} << QList<int>{} << 1 << -1 << stopped(0);
        QTest::newRow("stall after 7")
            << QStringList{"--stall-after", "7"} << QList<int>{} << 1 << 7 << stopped(7);
        QTest::newRow("no logger") << QStringList{"--no-logger"} << QList<int>{} << 1 << -1
                                   << QStringLiteral("Cant find logger");
        QTest::newRow("blank record inside")
            << QStringList{} << QList<int>{5} << 0 << 21 << finished;
        QTest::newRow("two blank records end the log early")
            << QStringList{} << QList<int>{5, 6} << 0 << 5 << QStringLiteral("5 records written");
        QTest::newRow("stray bytes after every 5th reply")
            << QStringList{"--garbage", "--garbage-every", "5"} << QList<int>{} << 0 << 21
            << noiseText({1, 6, 11, 16, 21});
        // Pairs.
        QTest::newRow("latency and a dropped reply")
            << QStringList{"--latency-ms", "450", "--drop-reply", "6"} << QList<int>{} << 1 << 5
            << stopped(5);
        QTest::newRow("paced and a dropped reply")
            << QStringList{"--baud", "19200", "--drop-reply", "11"} << QList<int>{} << 1 << 10
            << stopped(10);
        QTest::newRow("stray bytes and a stall")
            << QStringList{"--garbage", "--garbage-every", "5", "--stall-after", "8"}
            << QList<int>{} << 1 << 8 << stopped(8);
        QTest::newRow("stray bytes and a blank record")
            << QStringList{"--garbage-before", "--garbage-on", "records", "--garbage-every", "4"}
            << QList<int>{4} << 0 << 21 << noiseText({4, 8, 12, 16, 20});
        QTest::newRow("stray bytes on every reply")
            << QStringList{"--garbage"} << QList<int>{} << 1 << -1 << QStringLiteral("NO LOGGER");
        // Something answers: the user is sent to the line, not to look for a unit.
        QTest::newRow("stray bytes on every reply name the line")
            << QStringList{"--garbage-before"} << QList<int>{} << 1 << -1
            << QStringLiteral("NO LOGGER on %1\nEvery reply carried stray bytes: check the "
                              "cable, the port settings and other programs using the port.");
        QTest::newRow("records one byte longer than the enables say")
            << QStringList{"--extra-record-bytes", "1"} << QList<int>{} << 1 << -1
            << QStringLiteral("The record layout does not match the logger (records of 12 "
                              "bytes, expected 11). Read the logger again.");
        // Shorter records never complete a reply: each request ends by its time-out with the
        // same part of a record.
        QTest::newRow("records one byte shorter than the enables say")
            << QStringList{"--extra-record-bytes", "-1"} << QList<int>{} << 1 << -1
            << QStringLiteral("The record layout does not match the logger (records of 10 "
                              "bytes, expected 11). Read the logger again.");
        QTest::newRow("paced, records three bytes shorter")
            << QStringList{"--baud", "19200", "--extra-record-bytes", "-3"} << QList<int>{} << 1
            << -1
            << QStringLiteral("The record layout does not match the logger (records of 8 "
                              "bytes, expected 11). Read the logger again.");
        QTest::newRow("paced, records two bytes longer")
            << QStringList{"--baud", "19200", "--extra-record-bytes", "2"} << QList<int>{} << 1
            << -1
            << QStringLiteral("The record layout does not match the logger (records of 13 "
                              "bytes, expected 11). Read the logger again.");
    }
    void downloadUnderEachFault()
    {
        QFETCH(QStringList, fault);
        QFETCH(QList<int>, blankAt);
        QFETCH(int, exitCode);
        QFETCH(int, rows);
        QFETCH(QString, message);

        QTemporaryDir dir;
        const QString report = dir.filePath("report.txt");
        QStringList args{"--records", "20", "--seed", "3", "--report", report};
        for (int b : blankAt)
            args << "--blank-at" << QString::number(b);
        EcuProcess ecu(args + fault);
        const QString dev = ecu.device();
        QVERIFY(!dev.isEmpty());
        const QString file = dir.filePath("log.tlg");
        const Run r = cli({"--device", dev, "download", "-o", file});
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        QVERIFY2(r.err.contains(message.contains(u"%1") ? message.arg(dev) : message),
                 qPrintable(r.err));
        // No hang: at most every exchange (12 memory reads with their second tries, 22 record
        // requests) waiting its whole time-out of 660 ms, and a second or two to start.
        const int latency =
            fault.contains("--latency-ms") ? fault[fault.indexOf("--latency-ms") + 1].toInt() : 0;
        const double bound = latency > 0 ? (24 + 22) * 0.66 + 2 : 8.0;
        QVERIFY2(r.seconds < bound, qPrintable(QString::number(r.seconds)));
        if (rows < 0) {
            QVERIFY(!QFile::exists(file));
            return;
        }

        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, file).ok());
        QCOMPARE(int(t.recordCount()), rows);
        const QList<Served> reads = readReport(report);
        QCOMPARE(reads.size(), 1);
        const Served &served = reads.front();
        // Nothing invented, nothing out of order: row i is the i-th record sent.
        QVERIFY(served.records.size() >= rows);
        EcuSimulator::Options o;
        o.records = 20;
        o.seed = 3;
        o.blankAt = std::vector<int>(blankAt.begin(), blankAt.end());
        const EcuSimulator sim(o);
        for (int i = 0; i < rows; ++i) {
            QCOMPARE(served.records[i], i + 1);
            if (!served.disturbed.contains(i + 1))
                checkRow(t, i, i + 1, sim);
        }
    }

    // Stray bytes on the line: what the unit disturbed is exactly what is flagged, every other
    // row is the record served, and --repair gives the log the unit holds.
    void strayBytesAreFlaggedAndRepaired_data()
    {
        QTest::addColumn<QStringList>("noise");
        QTest::addColumn<bool>("anyRecordNoise");
        QTest::newRow("after every 5th reply")
            << QStringList{"--garbage", "--garbage-every", "5"} << true;
        QTest::newRow("before every 5th reply")
            << QStringList{"--garbage-before", "--garbage-every", "5"} << true;
        QTest::newRow("during the status query only")
            << QStringList{"--garbage-before", "--garbage-on", "memory", "--garbage-every", "2"}
            << false;
        QTest::newRow("during the records only")
            << QStringList{"--garbage-before", "--garbage-on", "records", "--garbage-every", "3"}
            << true;
        // On a paced line the bytes of a shifted reply are still coming when the next request
        // goes out: they must count against their own exchange, not the next one.
        QTest::newRow("paced, after every 5th reply")
            << QStringList{"--baud", "19200", "--garbage", "--garbage-every", "5"} << true;
        QTest::newRow("paced, before every 5th reply")
            << QStringList{"--baud", "19200", "--garbage-before", "--garbage-every", "5"} << true;
        QTest::newRow("paced, before every 3rd record") << QStringList{"--baud",
                                                                       "19200",
                                                                       "--garbage-before",
                                                                       "--garbage-on",
                                                                       "records",
                                                                       "--garbage-every",
                                                                       "3"}
                                                        << true;
        QTest::newRow("clean line") << QStringList{} << false;
        QTest::newRow("paced line") << QStringList{"--baud", "19200"} << false;
        // Random noise: each reply disturbed with probability 0.1, the same draws every run.
        const QStringList random{"--garbage-probability", "0.1"};
        const QStringList paced{"--baud", "19200"};
        QTest::newRow("random, before the reply")
            << QStringList{"--garbage-before"} + random << true;
        QTest::newRow("random, after the reply") << QStringList{"--garbage"} + random << true;
        QTest::newRow("paced, random, before the reply")
            << paced + QStringList{"--garbage-before"} + random << true;
        QTest::newRow("paced, random, after the reply")
            << paced + QStringList{"--garbage"} + random << true;
        QTest::newRow("random, on the status query's reads only")
            << QStringList{"--garbage-before", "--garbage-on", "memory"} + random << false;
        QTest::newRow("paced, random, on the status query's reads only")
            << paced + QStringList{"--garbage", "--garbage-on", "memory"} + random << false;
        // Record 31 is the blank that ends the log of 30.
        QTest::newRow("on the closing blank")
            << QStringList{"--garbage-before", "--garbage-on", "records", "--garbage-every", "31"}
            << true;
        QTest::newRow("paced, on the closing blank")
            << paced + QStringList{"--garbage-before", "--garbage-on", "records", "--garbage-every",
                                   "31"}
            << true;
    }
    void strayBytesAreFlaggedAndRepaired()
    {
        QFETCH(QStringList, noise);
        QFETCH(bool, anyRecordNoise);
        EcuSimulator::Options o;
        o.records = 30;
        o.seed = 8;
        const EcuSimulator sim(o);

        for (const bool repair : {false, true}) {
            QTemporaryDir dir;
            const QString report = dir.filePath("report.txt");
            EcuProcess ecu(QStringList{"--records", "30", "--seed", "8", "--report", report} +
                           noise);
            const QString dev = ecu.device();
            QVERIFY(!dev.isEmpty());
            const QString file = dir.filePath("log.tlg");
            QStringList args{"--device", dev, "download", "-o", file};
            if (repair)
                args << "--repair";
            const Run r = cli(args);
            // The layout is never guessed: noise the status query cannot read through fails
            // it, and says so.
            if (r.exitCode != 0) {
                QVERIFY2(r.err.contains("NO LOGGER") &&
                             r.err.contains("Every reply carried stray bytes"),
                         qPrintable(r.err));
                QVERIFY(!QFile::exists(file));
                continue;
            }
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));

            const QList<Served> reads = readReport(report);
            QVERIFY(!reads.isEmpty());
            const Served &first = reads.front();
            LogTable t;
            QVERIFY(DataLogData().readLogFile(t, file).ok());
            QVERIFY(first.records.size() >= t.recordCount());
            // The rows are the records served in the first read, the last (log end) excepted.
            QList<int> disturbed;
            for (int d : first.disturbed) {
                if (d <= t.recordCount())
                    disturbed << d;
            }
            QCOMPARE(!disturbed.isEmpty(), anyRecordNoise);
            const QList<QList<int>> named = damagedLists(r.err);
            const QList<int> flagged = named.value(0);
            // A repair reads each record a bounded number of times; noise can outlast it.
            const QList<int> left = repair ? named.value(1) : QList<int>{};
            if (disturbed.isEmpty()) {
                QVERIFY2(!r.err.contains("Noise on the line"), qPrintable(r.err));
                QVERIFY(flagged.isEmpty());
            } else if (!repair) {
                // Every row that differs from the record served is named (checked row by row
                // below). One burst costs one record: the rest of a shifted reply can only
                // reach the exchange after it, so besides the disturbed and the wrong records
                // at most the next one is named. A client held up while a reply began cannot
                // tell whether its first bytes were the tail of the record before, and names
                // that one too rather than keep a damaged row unnamed.
                QList<int> wrong;
                for (int i = 0; i < t.recordCount(); ++i) {
                    if (!rowMatches(t, i, i + 1, sim))
                        wrong << i + 1;
                }
                const QString why =
                    QStringLiteral("disturbed %1, wrong %2, named %3 in:\n%4")
                        .arg(listText(disturbed), listText(wrong), listText(flagged), r.err);
                const auto hit = [&](int n) { return disturbed.contains(n) || wrong.contains(n); };
                for (int f : flagged) {
                    QVERIFY2(hit(f) || hit(f - 1) || disturbed.contains(f + 1), qPrintable(why));
                }
                QVERIFY2(r.err.contains(noiseText(flagged)), qPrintable(why));
            }
            // Rows past the end of the log (its closing blank was shifted): the message says
            // that the end may be among the damaged records.
            if (!repair && t.recordCount() > qsizetype(sim.records().size()) + 1)
                QVERIFY2(r.err.contains("The end of the log may be among them"), qPrintable(r.err));
            // The settings and the layout were read right: every row not named decodes as
            // served.
            for (int i = 0; i < t.recordCount(); ++i) {
                QCOMPARE(first.records[i], i + 1);
                if (repair ? !left.contains(i + 1) : !flagged.contains(i + 1))
                    checkRow(t, i, i + 1, sim);
            }
            // Repaired, the log is the one served: every record and the first blank. Noise
            // as dense as every few replies can outlast the passes (see below).
            if (repair && (left.isEmpty() || noise.contains("--garbage-probability"))) {
                QVERIFY2(left.isEmpty(), qPrintable(r.err));
                QCOMPARE(int(t.recordCount()), int(sim.records().size()) + 1);
            }
            if (repair && !flagged.isEmpty()) {
                for (int n : left)
                    QVERIFY2(flagged.contains(n), qPrintable(r.err));
                // Flagged rows past the log's closing blank are dropped, not repaired.
                const qsizetype pastEnd = std::count_if(flagged.begin(), flagged.end(), [&](int n) {
                    return n > int(sim.records().size()) + 1;
                });
                QVERIFY2(r.err.contains(QStringLiteral("%1 records repaired")
                                            .arg(flagged.size() - left.size() - pastEnd)),
                         qPrintable(r.err));
                QCOMPARE(r.err.count("Noise on the line"), left.isEmpty() ? 1 : 2);
                // Each later read is a repair pass. A pass can only take a record as clean when
                // no stray bytes came on its reply or, after a stall, on a neighbour's (the rule
                // the flags above are held to); two such passes must repair it.
                const QList<Served> passes = reads.mid(1);
                QVERIFY(!passes.isEmpty() && passes.size() <= MaxRepairPasses);
                for (int n : flagged) {
                    int quiet = 0;
                    QList<int> near;
                    for (const Served &p : passes) {
                        const bool hit = p.disturbed.contains(n - 1) || p.disturbed.contains(n) ||
                                         p.disturbed.contains(n + 1);
                        if (p.records.contains(n) && !hit)
                            ++quiet;
                        near << (hit ? 1 : 0);
                    }
                    if (quiet >= 2) {
                        QVERIFY2(!left.contains(n),
                                 qPrintable(QStringLiteral("record %1 left after quiet passes "
                                                           "(noise near it per pass: %2) in:\n%3")
                                                .arg(n)
                                                .arg(listText(near), r.err)));
                    }
                }
            }
        }
    }

    // One reply in ten disturbed over a longer log: some flagged records are noisy again on
    // their re-reads, and still reach two clean reads that agree (three reads each left
    // record 5 of this run damaged).
    void aLongNoisyDownloadIsRepairedWhole()
    {
        QTemporaryDir dir;
        EcuProcess ecu({"--records", "170", "--seed", "5", "--garbage-before",
                        "--garbage-probability", "0.1"});
        const QString file = dir.filePath("log.tlg");
        const Run r = cli({"--device", ecu.device(), "download", "--repair", "-o", file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QList<QList<int>> named = damagedLists(r.err);
        QCOMPARE(named.size(), 1); // none left after the repair
        QVERIFY(named[0].contains(5));
        QVERIFY2(r.err.contains(QStringLiteral("%1 records repaired").arg(named[0].size())),
                 qPrintable(r.err));
        EcuSimulator::Options o;
        o.records = 170;
        o.seed = 5;
        const EcuSimulator sim(o);
        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, file).ok());
        QCOMPARE(t.recordCount(), 171);
        for (int i = 0; i < 170; ++i)
            checkRow(t, i, i + 1, sim);
    }

    // A write whose echo is wrong is tried again and then reported; the logger is not erased.
    void wrongEchoOnConfigSetIsReported()
    {
        QTemporaryDir dir;
        EcuProcess ecu(
            {"--records", "20", "--bad-echo", "4035", "--report", dir.filePath("report.txt")});
        const QString dev = ecu.device();
        const Run r = cli({"--device", dev, "--yes", "config", "set", "start-rpm=2000"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Writing location 4035 failed."), qPrintable(r.err));
        QVERIFY(r.seconds < 10.0);
        // The records are all still there.
        const Run d = cli({"--device", dev, "download", "-o", dir.filePath("log.tlg")});
        QVERIFY2(d.exitCode == 0 && d.err.contains("21 records written"), qPrintable(d.err));
    }

    // The ECU takes a channel enable but its echo fails. The records in the logger were
    // recorded with the channel on, so they no longer fit: the logger is erased as agreed and
    // the next download reads an empty logger, never 10-byte slices of 11-byte records.
    void aChannelWriteTakenDespiteItsEchoErasesAsAgreed()
    {
        QTemporaryDir dir;
        EcuProcess ecu({"--records", "20", "--bad-echo", "4048"});
        const QString dev = ecu.device();
        const Run r = cli({"--device", dev, "--yes", "config", "set", "rpm=off"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Writing location 4048 failed. The ECU holds a new channel or "
                                "rate setting all the same; the logger was erased."),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains("Log has been erased."), qPrintable(r.err));
        const QString file = dir.filePath("log.tlg");
        const Run d = cli({"--device", dev, "download", "-o", file});
        QVERIFY2(d.exitCode == 0 && d.err.contains("1 records written"), qPrintable(d.err));
        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, file).ok());
        QCOMPARE(t.recordCount(), 1); // the blank that ends an erased log
    }

    // The same write when the erase is not confirmed: the old value is written back (its echo
    // fails too, the read-back confirms it), and the records read as they were recorded.
    void aChannelWriteThatCannotBeErasedIsSetBack()
    {
        QTemporaryDir dir;
        EcuProcess ecu({"--records", "20", "--bad-echo", "4048", "--erase-fails"});
        const QString dev = ecu.device();
        const Run r = cli({"--device", dev, "--yes", "config", "set", "rpm=off"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Writing location 4048 failed. The logger did not confirm the "
                                "erase, so the old channel and rate settings were written back."),
                 qPrintable(r.err));
        const QString file = dir.filePath("log.tlg");
        const Run d = cli({"--device", dev, "download", "-o", file});
        QVERIFY2(d.exitCode == 0 && d.err.contains("21 records written"), qPrintable(d.err));
        EcuSimulator::Options o;
        o.records = 20;
        const EcuSimulator sim(o);
        LogTable t;
        QVERIFY(DataLogData().readLogFile(t, file).ok());
        QCOMPARE(t.recordCount(), 21);
        for (int i = 0; i < 20; ++i)
            checkRow(t, i, i + 1, sim);
    }
};

QTEST_GUILESS_MAIN(TestLinkFaults)
#include "tst_LinkFaults.moc"
