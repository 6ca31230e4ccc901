// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedLink.h"
#include "analysis/LogReport.h"
#include "app/LogDownload.h"
#include "app/LogRepair.h"
#include "app/LoggerLink.h"
#include "app/Prompts.h"
#include "chart/ChartSeries.h"
#include "chart/RangeStatistics.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include "../common/ExactDouble.h"

#include <QBuffer>
#include <QTest>

#include <map>
#include <optional>
#include <vector>

using namespace tq;

namespace {
using namespace tq::testing;

// Drives LogDownload and repairNoisyRecords against a scripted logger and checks the rows, state
// flags, notices and outcomes they leave. A test fills the link with records built here, which
// differ only in their raw RPM, so a row can be recognised by its RPM (raw x 50). It then runs the
// download and, for repairs, hands the settings and noisy record numbers of the result on to the
// repair. Records and exchanges count from 1 and table rows from 0, so record 2 is row 1. A
// missing optional is a blank record, and two blanks in a row end a log.
RawRecord rec(int rpmRaw)
{
    return RawRecord{rpmRaw, 100, 147, 45, 20, 1000, 138, 100, 150, 0};
}

// The order of the members matters: download is given the other four, and members are constructed
// from top to bottom, so it has to stay last. It is also destroyed first, while the others still
// exist.
struct Fixture {
    ScriptedLink link;
    LogTable table;
    LogState state;
    ScriptedPrompts prompts;
    LogDownload download{link, table, state, prompts};
};

} // namespace

class TestLogDownload : public QObject {
    Q_OBJECT
private slots:
    void noLoggerLeavesTheTableUntouched_data()
    {
        QTest::addColumn<bool>("rateReadable");
        QTest::newRow("rate 0") << true;
        QTest::newRow("no answer") << false;
    }
    void noLoggerLeavesTheTableUntouched()
    {
        QFETCH(bool, rateReadable);
        Fixture f;
        // Address 4036 holds the log rate. A rate of 0 and a read that gets no reply are different
        // paths in the link, yet both must end as the same outcome and notice.
        if (rateReadable)
            f.link.memory[4036] = 0;
        else
            f.link.memory.erase(4036);
        f.table.setInt(f.table.insert(), LogTable::RecordNumber, 42);
        // With an unsaved log in place, the empty question list below proves that the logger is
        // looked for before the user is asked to give up the log.
        f.state.LogUnsaved = true;
        bool busyShown = false;
        // Any call sets the flag, on or off, so this demands that the busy sign is not touched at
        // all.
        f.download.onBusy = [&](bool) { busyShown = true; };
        QCOMPARE(f.download.run().outcome, DownloadOutcome::NoLogger);
        QCOMPARE(f.prompts.notices, QStringList{"Cant find logger"});
        QVERIFY(f.prompts.questions.isEmpty());
        QVERIFY(!busyShown);
        QCOMPARE(f.table.recordCount(), 1);
        QVERIFY(f.state.LogUnsaved);
    }

    void refusedStartIsReportedAsNoLogger_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("busy");
        QTest::newRow("no unit attached") << false << false;
        QTest::newRow("link busy") << true << true;
    }
    void refusedStartIsReportedAsNoLogger()
    {
        QFETCH(bool, attached);
        QFETCH(bool, busy);
        Fixture f;
        // A record is waiting, so the outcome can only come from the refused start and not from an
        // empty logger.
        f.link.records.push_back(rec(1));
        f.link.attached = attached;
        f.link.busy = busy;
        f.table.setInt(f.table.insert(), LogTable::RecordNumber, 42);
        f.table.post();
        bool busyShown = false;
        // This keeps the last value, unlike the test above: the busy sign may go on here as long
        // as it is off again at the end.
        f.download.onBusy = [&](bool on) { busyShown = on; };
        QCOMPARE(f.download.run().outcome, DownloadOutcome::NoLogger);
        QCOMPARE(f.prompts.notices, QStringList{"Cant find logger"});
        QCOMPARE(f.link.starts, 0);
        QCOMPARE(f.table.recordCount(), 1); // the table is untouched
        QCOMPARE(f.table.intValue(0, LogTable::RecordNumber), 42);
        QVERIFY(!busyShown);
        QVERIFY(!f.state.ReadingLogger);
    }

    void downloadDecodesEveryRecordUntilTwoBlanks()
    {
        Fixture f;
        // The blank in third place is followed by data, so it does not count towards the end. The
        // fifth and sixth are the two blanks in a row; rec(99) behind them would show up as RPM
        // 4950 if the download read on.
        f.link.records = {rec(10),      rec(20),      std::nullopt, rec(30),
                          std::nullopt, std::nullopt, rec(99)};
        const auto result = f.download.run();
        QCOMPARE(result.outcome, DownloadOutcome::Finished);
        // The second blank ends the log and makes no row; the first blank is a row with its
        // number and time and no channel value, within the log as at its end.
        QCOMPARE(f.table.recordCount(), 5);
        // Five exchanges made rows and the sixth was the closing blank.
        QCOMPARE(result.exchanges, 6);
        const int rpm[] = {500, 1000, -1, 1500, -1}; // -1: a blank record
        const double logTime[] = {0.2, 0.4, 0.6, 0.8, 1.0};
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(f.table.intValue(r, LogTable::RecordNumber), r + 1);
            TQ_COMPARE_EXACT(f.table.floatValue(r, LogTable::LogTime), logTime[r]);
            // A raw record has no entry for FR2, so its column stays null in the rows with values
            // as well and is left out of the comparison below.
            QVERIFY(f.table.isNull(r, LogTable::FR2));
            for (int field = LogTable::RPM; field <= LogTable::StagedInj; ++field) {
                if (field != LogTable::FR2)
                    QCOMPARE(f.table.isNull(r, field), rpm[r] < 0);
            }
            if (rpm[r] >= 0)
                QCOMPARE(f.table.intValue(r, LogTable::RPM), rpm[r]);
        }
        // Raw 100, 147, 45, 20, 1000, 138, 100, 150, 0 of a Brava, by the scaling formulas.
        const std::pair<int, double> decoded[] = {
            {LogTable::Pressure, 0.0}, {LogTable::FR1, 14.7},    {LogTable::IgnTiming, 9.0},
            {LogTable::TPS, 20.0},     {LogTable::InjMS, 2.0},   {LogTable::BatVolts, 13.8},
            {LogTable::WTemp, 80.0},   {LogTable::ATemp, 130.0}, {LogTable::StagedInj, 0.0}};
        for (const auto &[field, value] : decoded)
            TQ_COMPARE_EXACT(f.table.floatValue(0, field), value);
        QVERIFY(f.state.LogUnsaved);
        QVERIFY(!f.state.ReadingLogger);
        QVERIFY(!f.table.controlsDisabled());
    }

    // Blank records within the log and at its end are gaps: the summary and the statistics
    // between two cursors count the two records that carry values only, and a saved and
    // reloaded log keeps the gaps.
    void blankRecordsAddNothingToTheStatisticsAndStayGapsInAFile()
    {
        Fixture f;
        f.link.records = {rec(10), std::nullopt, rec(30), std::nullopt, std::nullopt};
        QCOMPARE(f.download.run().outcome, DownloadOutcome::Finished);
        QCOMPARE(f.table.recordCount(), 4);

        const LogSummary summary = summarize(f.table);
        const auto fieldSummary = [&](const char *name) {
            for (const FieldSummary &fs : summary.fields) {
                if (fs.name == QLatin1String(name))
                    return fs;
            }
            return FieldSummary{};
        };
        // Blank rows still carry their number and time, hence four record numbers but only two RPM
        // values. A blank counted as 0 would also pull the RPM minimum down from 500.
        QCOMPARE(fieldSummary("RecordNumber").values, qsizetype(4));
        QCOMPARE(fieldSummary("RPM").values, qsizetype(2));
        QCOMPARE(fieldSummary("RPM").intMin, qint64(500));
        QCOMPARE(fieldSummary("RPM").intMax, qint64(1500));
        QCOMPARE(fieldSummary("BatVolts").values, qsizetype(2));
        TQ_COMPARE_EXACT(fieldSummary("BatVolts").min, 13.8); // raw 138, both records
        TQ_COMPARE_EXACT(fieldSummary("WTemp").min, 80.0);

        // The cursors stand on rows 0 and 3, and row 3 is blank. It adds no value, so the mean is
        // (500 + 1500) / 2 = 1000, but its time still closes the span.
        const RangeStatistics between =
            rangeStatistics(TimeIndex(f.table), ChannelColumn(f.table, LogTable::RPM), 0, 3);
        QCOMPARE(between.values, qsizetype(2));
        TQ_COMPARE_EXACT(between.minimum, 500.0);
        TQ_COMPARE_EXACT(between.maximum, 1500.0);
        TQ_COMPARE_EXACT(between.mean, 1000.0);
        // The expected span is written as the subtraction because the comparison is bit-exact, and
        // the difference of two rounded doubles need not be the double that 0.6 stands for.
        TQ_COMPARE_EXACT(between.timeSpan, 0.8 - 0.2);

        QBuffer file;
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(DataLogData().save(f.table, file).ok());
        // Saving leaves the buffer at its end, so it has to be rewound before the load can see the
        // data.
        file.seek(0);
        LogTable back;
        QVERIFY(DataLogData().load(back, file).ok());
        QCOMPARE(back.recordCount(), 4);
        for (qsizetype r = 0; r < 4; ++r) {
            QCOMPARE(back.intValue(r, LogTable::RecordNumber), r + 1);
            // Rows 1 and 3 are the blanks, so the odd rows must be null in each channel and the
            // even rows only in FR2.
            for (int field = LogTable::RPM; field <= LogTable::StagedInj; ++field)
                QCOMPARE(back.isNull(r, field), field == LogTable::FR2 || r % 2 == 1);
        }
    }

    void noisyRecordsAreReportedAtTheEnd()
    {
        Fixture f;
        f.link.records = {rec(10), rec(20), rec(30), std::nullopt, std::nullopt};
        // Exchange 5 ended the log and made no row: only rows can be damaged.
        f.link.noisyPerRead = {{2, 3, 5}};
        const auto result = f.download.run();
        QCOMPARE(result.outcome, DownloadOutcome::Finished);
        QCOMPARE(f.table.recordCount(), 4);
        QCOMPARE(f.link.finishes, 1);
        QCOMPARE(result.noisyRecords, std::vector<int>({2, 3}));
        QCOMPARE(f.prompts.notices.size(), 1);
        // Record 3 is noisy and the blank row 4 follows it: had 3 been blank, the log would
        // have ended there.
        QCOMPARE(f.prompts.notices.back(),
                 QString("Noise on the line: 2 records may be damaged (first: record 2). The end "
                         "of the log may be among them: the rows after it would not be the "
                         "logger's."));
        QVERIFY(result.endMayBeNoisy);
    }

    void repairReplacesARowWhenTwoCleanReadsAgree_data()
    {
        QTest::addColumn<std::vector<std::vector<int>>>("noisyPerRead");
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<int>("starts");
        // Read 1 is the download; the repair passes follow, at most eight.
        QTest::newRow("two clean passes")
            << std::vector<std::vector<int>>{{2}, {}, {}} << true << 3;
        QTest::newRow("noise in the first pass")
            << std::vector<std::vector<int>>{{2}, {2}, {}, {}} << true << 4;
        // Clean reads need not come in a row: one before the noise and one after it agree.
        QTest::newRow("noise between the two clean passes")
            << std::vector<std::vector<int>>{{2}, {}, {2}, {2}, {}} << true << 5;
        // This is the limit: six noisy passes and two clean ones use up all eight, so 1 + 8 = 9
        // starts. The next row has one noisy pass more, which leaves a single clean reading with
        // nothing to agree with.
        QTest::newRow("noise in six passes, clean in the last two")
            << std::vector<std::vector<int>>{{2}, {2}, {2}, {2}, {2}, {2}, {2}, {}, {}} << true
            << 9;
        QTest::newRow("noise in seven passes")
            << std::vector<std::vector<int>>{{2}, {2}, {2}, {2}, {2}, {2}, {2}, {2}, {}} << false
            << 9;
        // Only one list is given although nine reads follow; the row relies on the link using its
        // last list again for the later reads.
        QTest::newRow("noise in every pass") << std::vector<std::vector<int>>{{2}} << false << 9;
    }
    void repairReplacesARowWhenTwoCleanReadsAgree()
    {
        QFETCH(std::vector<std::vector<int>>, noisyPerRead);
        QFETCH(bool, repaired);
        QFETCH(int, starts);
        Fixture f;
        f.link.records = {rec(10), rec(20), rec(30), std::nullopt, std::nullopt};
        f.link.noisyPerRead = noisyPerRead;
        const auto result = f.download.run();
        QCOMPARE(result.noisyRecords, std::vector<int>({2}));
        // Row 1 is record 2. The scripted noise only marks the exchange, so a wrong value is
        // planted here; without it the row would read 1000 whether or not the repair wrote it.
        f.table.setInt(1, LogTable::RPM, 12345); // as stray bytes would have left it
        const RepairResult r =
            repairNoisyRecords(f.link, f.table, result.settings, result.noisyRecords);
        QCOMPARE(f.link.starts, starts);
        QCOMPARE(r.repaired.empty(), !repaired);
        QCOMPARE(r.stillNoisy.empty(), repaired);
        // A repaired row gets 20 x 50 = 1000 from the clean reads. If no two clean reads were had,
        // the row must stay as it was and not take a single reading.
        QCOMPARE(f.table.intValue(1, LogTable::RPM), repaired ? 1000 : 12345);
        QCOMPARE(f.table.intValue(1, LogTable::RecordNumber), 2);
        QCOMPARE(f.table.intValue(2, LogTable::RPM), 1500);
    }

    // Record 3 was the blank that ends the log, shifted by stray bytes: the download read on
    // past it. The repair reads it blank, and the row after it is blank too, so the log ends
    // at record 3 and the row made past the end goes.
    void repairDropsTheRowsReadPastTheEndOfTheLog()
    {
        Fixture f;
        // firstRead serves the download and records the passes after it. The download sees 99 as
        // record 3, makes row 4 from the first blank and stops at the second. The repair reads
        // record 3 blank, so records 3 and 4 are the two blanks that end the log and only three
        // rows remain.
        f.link.firstRead = {rec(10), rec(20), rec(99), std::nullopt, std::nullopt};
        f.link.records = {rec(10), rec(20)};
        f.link.noisyPerRead = {{3}, {}};
        const auto result = f.download.run();
        QCOMPARE(f.table.recordCount(), 4);
        QVERIFY(result.endMayBeNoisy);
        QCOMPARE(result.blankRecords, std::vector<int>({4}));
        const RepairResult r = repairNoisyRecords(f.link, f.table, result.settings,
                                                  result.noisyRecords, {}, result.blankRecords);
        QCOMPARE(r.repaired, std::vector<int>({3}));
        QCOMPARE(r.droppedRows, qsizetype(1));
        QCOMPARE(f.table.recordCount(), 3);
        QCOMPARE(f.table.intValue(1, LogTable::RPM), 1000);
        // The first closing blank keeps its row, just as in a download without noise; only the row
        // behind it is removed.
        QVERIFY(f.table.isNull(2, LogTable::RPM)); // read blank: no value
        QCOMPARE(f.table.intValue(2, LogTable::RecordNumber), 3);
    }

    // A noisy record with data after it is no end of the log: nothing is dropped.
    void repairKeepsTheRowsAfterARepairedBlankInsideTheLog()
    {
        Fixture f;
        // Record 2 is blank in truth and came in as 99. Row 3 carries data, so a blank record 2
        // cannot be one of two in a row, and the end of the log is not in doubt.
        f.link.firstRead = {rec(10), rec(99), rec(30), std::nullopt, std::nullopt};
        f.link.records = {rec(10), std::nullopt, rec(30)};
        f.link.noisyPerRead = {{2}, {}};
        const auto result = f.download.run();
        QVERIFY(!result.endMayBeNoisy);
        const RepairResult r = repairNoisyRecords(f.link, f.table, result.settings,
                                                  result.noisyRecords, {}, result.blankRecords);
        QCOMPARE(r.repaired, std::vector<int>({2}));
        QCOMPARE(r.droppedRows, qsizetype(0));
        // Three records and the first closing blank, the same count as before the repair.
        QCOMPARE(f.table.recordCount(), 4);
        QVERIFY(f.table.isNull(1, LogTable::RPM)); // read blank: no value
        QCOMPARE(f.table.intValue(2, LogTable::RPM), 1500);
    }

    // The first records all longer than the learned size by the same count: another layout.
    // Nothing of the previous table is touched and no row is made.
    void layoutThatDoesNotFitStopsBeforeAnyRow_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<std::vector<int>>("noisy");
        QTest::addColumn<bool>("mismatch");
        // 11 is the size with all ten channels on: nine of one byte and the injector time of two.
        // The noisy list names the exchanges on which the surplus shows.
        QTest::newRow("one byte more") << 12 << std::vector<int>{1, 2, 3, 4, 5} << true;
        QTest::newRow("two bytes more") << 13 << std::vector<int>{1, 2, 3, 4, 5} << true;
        QTest::newRow("as learned") << 11 << std::vector<int>{} << false;
        // More bytes in all, but not on every exchange: stray bytes, not a layout.
        QTest::newRow("some exchanges noisy") << 12 << std::vector<int>{1, 3} << false;
    }
    void layoutThatDoesNotFitStopsBeforeAnyRow()
    {
        QFETCH(int, bytes);
        QFETCH(std::vector<int>, noisy);
        QFETCH(bool, mismatch);
        Fixture f;
        for (int i = 1; i <= 8; ++i)
            f.link.records.push_back(rec(i));
        f.link.servedRecordBytes = bytes;
        f.link.noisyPerRead = {noisy};
        f.table.setInt(f.table.insert(), LogTable::RecordNumber, 7);
        const auto result = f.download.run();
        if (!mismatch) {
            QCOMPARE(result.outcome, DownloadOutcome::Finished);
            // The eight records and the first closing blank make nine rows, and the earlier row 7
            // is gone.
            QCOMPARE(f.table.recordCount(), 9);
            return;
        }
        QCOMPARE(result.outcome, DownloadOutcome::LayoutMismatch);
        QCOMPARE(f.prompts.notices,
                 QStringList{QStringLiteral("The record layout does not match the logger "
                                            "(records of %1 bytes, expected 11). Read the "
                                            "logger again.")
                                 .arg(bytes)});
        // The download gives up right after the probe, so no record beyond it is asked for.
        QCOMPARE(f.link.served, kLayoutProbeRecords);
        QCOMPARE(f.table.recordCount(), 1);
        QCOMPARE(f.table.intValue(0, LogTable::RecordNumber), 7);
        QVERIFY(!f.state.ReadingLogger);
        // The flag was not set before the run; a download that made no row must not claim that
        // there is something to save.
        QVERIFY(!f.state.LogUnsaved);
    }

    // Records shorter than the learned size: every exchange ends by its time-out with the
    // same part of a record. That is another layout, not a logger that stopped answering.
    void recordsShorterThanLearnedStopBeforeAnyRow_data()
    {
        QTest::addColumn<std::vector<int>>("parts");
        QTest::addColumn<bool>("mismatch");
        // Each number is how many bytes of a record arrive before the time-out. The same count
        // above zero twice over means a shorter record; 10 and then 0, or 0 twice, means that the
        // logger fell silent.
        QTest::newRow("one byte short") << std::vector<int>{10, 10} << true;
        QTest::newRow("four bytes short") << std::vector<int>{7, 7} << true;
        // A reply cut short once, then silence: the logger stopped answering.
        QTest::newRow("cut short once") << std::vector<int>{10, 0} << false;
        QTest::newRow("nothing at all") << std::vector<int>{0, 0} << false;
    }
    void recordsShorterThanLearnedStopBeforeAnyRow()
    {
        QFETCH(std::vector<int>, parts);
        QFETCH(bool, mismatch);
        Fixture f;
        f.link.records = {rec(1), rec(2)};
        f.link.partialReplies = parts;
        f.table.setInt(f.table.insert(), LogTable::RecordNumber, 7);
        f.table.post();
        // The flag is set beforehand to show that the run leaves it alone: the old log is still in
        // the table and still not saved.
        f.state.LogUnsaved = true;
        const auto result = f.download.run();
        if (!mismatch) {
            QCOMPARE(result.outcome, DownloadOutcome::StoppedAnswering);
            return;
        }
        QCOMPARE(result.outcome, DownloadOutcome::LayoutMismatch);
        QCOMPARE(f.prompts.notices.back(),
                 QStringLiteral("The record layout does not match the logger (records of %1 "
                                "bytes, expected 11). Read the logger again.")
                     .arg(parts[0]));
        QCOMPARE(f.table.recordCount(), 1);
        QCOMPARE(f.table.intValue(0, LogTable::RecordNumber), 7);
        QVERIFY(f.state.LogUnsaved);
        QVERIFY(!f.state.ReadingLogger);
    }

    // A layout change that could be neither erased nor undone marks the link: the records are
    // not read until the ECU holds the layout they were recorded under again.
    void markedRecordsAreNotReadUntilTheLayoutIsSetBack()
    {
        Fixture f;
        f.link.records = {rec(10)};
        f.link.memory[4048] = 0; // RPM off, but the records were recorded with it on
        // The mark maps addresses to the values they had while the records were made. 4048 must be
        // 1 but reads 0, so the run has to stop before it starts the logger at all.
        f.link.setStaleRecordsLayout(std::map<int, int>{{4048, 1}});
        f.table.setInt(f.table.insert(), LogTable::RecordNumber, 7);
        f.table.post();
        QCOMPARE(f.download.run().outcome, DownloadOutcome::LayoutMismatch);
        QCOMPARE(f.prompts.notices,
                 QStringList{"The logger's records no longer match its configuration: the "
                             "channels or the log rate were changed, and the logger could be "
                             "neither erased nor set back. Erase the logger, or set the channels "
                             "and the rate back, before reading it."});
        QCOMPARE(f.link.starts, 0);
        QCOMPARE(f.table.recordCount(), 1);
        QCOMPARE(f.table.intValue(0, LogTable::RecordNumber), 7);

        // Once the memory agrees with the mark again, the same link can be read, and the mark is
        // removed along the way. RPM 500 in row 0 shows that the old row was replaced.
        f.link.memory[4048] = 1; // set back
        QCOMPARE(f.download.run().outcome, DownloadOutcome::Finished);
        QCOMPARE(f.table.intValue(0, LogTable::RPM), 500);
        QVERIFY(!f.link.staleRecordsLayout());
    }

    void corvelHighBoostReadsTheBoostRange()
    {
        Fixture f;
        // Rate 2, model 0 and boost range 1. The same raw bytes now decode differently from a
        // Brava: pressure 100 stays 100.0, air 150 becomes 33 x 1.84783 - 55 = 5.97839, and record
        // 1 is stamped 1 / 2 = 0.5.
        f.link.memory = {{4036, 2}, {4033, 0}, {4034, 1}};
        f.link.records = {rec(10)};
        QCOMPARE(f.download.run().settings.boostRange, 1);
        TQ_COMPARE_EXACT(f.table.floatValue(0, LogTable::Pressure), 100.0);
        TQ_COMPARE_EXACT(f.table.floatValue(0, LogTable::ATemp), 5.97839);
        TQ_COMPARE_EXACT(f.table.floatValue(0, LogTable::LogTime), 0.5);
    }

    void erasedLoggerGivesOneZeroRow()
    {
        Fixture f;
        // No records are scripted, so the link serves blanks from the start: the first makes the
        // row and the second ends the log.
        QCOMPARE(f.download.run().outcome, DownloadOutcome::Finished);
        QCOMPARE(f.table.recordCount(), 1);
        // The row is a blank one, whose null RPM reads as 0 through intValue. Code that must tell
        // the two apart has to ask isNull.
        QCOMPARE(f.table.intValue(0, LogTable::RPM), 0);
        QVERIFY(f.state.LogUnsaved);
    }

    void replacingAnUnsavedLogAsksFirst()
    {
        Fixture f;
        f.link.records = {rec(10)};
        f.table.setInt(f.table.insert(), LogTable::RecordNumber, 7);
        f.state.LogUnsaved = true;
        f.prompts.answer = false;
        // Declining comes before anything is changed, so the table and its unsaved flag are as
        // they were and the same fixture can run again below.
        QCOMPARE(f.download.run().outcome, DownloadOutcome::Declined);
        QCOMPARE(f.prompts.questions,
                 QStringList{"This will replace the current log file. Do you want to continue?"});
        QCOMPARE(f.table.recordCount(), 1);
        QCOMPARE(f.table.intValue(0, LogTable::RecordNumber), 7);
        QVERIFY(f.state.LogUnsaved);

        f.prompts.answer = true;
        QCOMPARE(f.download.run().outcome, DownloadOutcome::Finished);
        QCOMPARE(f.table.recordCount(), 2); // the record and the first blank
        QCOMPARE(f.table.intValue(0, LogTable::RPM), 500);
    }

    void silentLoggerEndsTheDownloadWithoutInventingRows_data()
    {
        QTest::addColumn<int>("answered");
        QTest::newRow("first record never arrives") << 0;
        QTest::newRow("stalls after three") << 3;
    }
    void silentLoggerEndsTheDownloadWithoutInventingRows()
    {
        QFETCH(int, answered);
        Fixture f;
        for (int i = 1; i <= 10; ++i)
            f.link.records.push_back(rec(i));
        // Ten records exist but only this many are answered. The silence must not be taken for
        // blanks, which would add a row and end the run as Finished.
        f.link.answerRecords = answered;
        QCOMPARE(f.download.run().outcome, DownloadOutcome::StoppedAnswering);
        QCOMPARE(f.table.recordCount(), answered);
        for (int r = 0; r < answered; ++r)
            QCOMPARE(f.table.intValue(r, LogTable::RPM), (r + 1) * 50);
        QCOMPARE(
            f.prompts.notices,
            QStringList{QString("The logger stopped answering after %1 records.").arg(answered)});
        // With no record received there is nothing to save, so the flag is raised only if at least
        // one row was made.
        QCOMPARE(f.state.LogUnsaved, answered > 0);
        QVERIFY(!f.state.ReadingLogger);
        // The table's controls and the reading flag have to be released on this path too, or the
        // program would stay locked after a failed download.
        QVERIFY(!f.table.controlsDisabled());
    }

    void stopReadingKeepsTheRowsPostedSoFar()
    {
        Fixture f;
        for (int i = 1; i <= 100; ++i)
            f.link.records.push_back(rec(i % 200));
        qsizetype lastProgress = 0;
        // stop is called from within the progress callback, while run is still on the stack. The
        // run must end after the record just reported, keeping its row.
        f.download.onProgress = [&](const DownloadProgress &p) {
            lastProgress = p.records;
            // The estimate comes from the record size and not from the records present: 53119 / 11
            // = 4829, although only 100 are scripted.
            QCOMPARE(p.estimatedTotal, 53119 / 11);
            if (p.records == 4)
                f.download.stop();
        };
        QCOMPARE(f.download.run().outcome, DownloadOutcome::Stopped);
        QCOMPARE(f.table.recordCount(), 4);
        // No progress beyond record 4 may be reported once the stop was asked for.
        QCOMPARE(lastProgress, 4);
        QVERIFY(f.state.LogUnsaved);
        QCOMPARE(f.table.intValue(3, LogTable::RecordNumber), 4);
    }
};

QTEST_GUILESS_MAIN(TestLogDownload)
#include "tst_LogDownload.moc"
