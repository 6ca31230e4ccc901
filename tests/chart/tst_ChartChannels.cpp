// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/BandPolicy.h"
#include "chart/ChartChannels.h"
#include "chart/ChartSeries.h"
#include "chart/RangeStatistics.h"
#include "store/LogTable.h"

#include "../common/ExactDouble.h"

#include <QTest>

#include <cmath>
#include <optional>

using namespace tq;

// The macro has to stand at global scope, hence the full name and the place before the unnamed
// namespace. It lets ranges travel through the test data columns.
Q_DECLARE_METATYPE(tq::ChannelRange)

namespace {

using tq::test::sameBits;

// Rows of (LogTime, RPM, FR1); a missing value is a null field.
struct Row {
    // Seconds. A row left without a time is one that TimeIndex leaves out.
    std::optional<double> time;
    std::optional<int> rpm;
    std::optional<double> fr1;
};

// Appends the rows in the order given, so the position in the list is the row number the tests
// expect back. Rows may be out of time order on purpose.
void fill(LogTable &t, std::initializer_list<Row> rows)
{
    for (const Row &r : rows) {
        const qsizetype i = t.insert();
        // Only fields that have a value are set; the others stay null as insert() leaves them.
        if (r.time)
            t.setFloat(i, LogTable::LogTime, *r.time);
        if (r.rpm)
            t.setInt(i, LogTable::RPM, *r.rpm);
        if (r.fr1)
            t.setFloat(i, LogTable::FR1, *r.fr1);
    }
    t.post();
}

} // namespace

// The tests cover the chain a chart uses: the channel list and its ranges, the index that orders
// rows by time, the columns and block summaries that give the extremes of a run of rows, and the
// statistics, units and record interval built on them. A slot ending in _data feeds its rows to
// the slot of the same name, and each test builds its own table.
class TestChartChannels : public QObject {
    Q_OBJECT
private slots:
    void channelListIsTheTenTextsInOrder()
    {
        QCOMPARE(chartChannelNames(),
                 QStringList({"RPM", "Load", "Lamda 1", "Lamda 2", "Ignition Timing",
                              "Throttle Position", "Injector Duty", "Battery Voltage",
                              "Water Temperature", "Air Temperature"}));
        // Chart entry n is table field n + 2, because the record number and the time come first in
        // the table and are not chart channels. Entry 3 is therefore field 5, FR2.
        QCOMPARE(chartChannelField(0), int(LogTable::RPM));
        QCOMPARE(chartChannelField(3), int(LogTable::FR2));
        QCOMPARE(chartChannelField(9), int(LogTable::ATemp));
        // The first and last valid entries and the values just outside them.
        QVERIFY(isChartChannel(0) && isChartChannel(9));
        QVERIFY(!isChartChannel(-1) && !isChartChannel(10));
    }

    void fixedRowsBeforeAnySettings_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<ChannelRange>("range");
        QTest::newRow("RPM") << 0 << ChannelRange{0, 9500};
        // This range, like the one for water below, belongs to none of the known units, so a test
        // can tell an untouched range from an applied one.
        QTest::newRow("Load until the settings apply") << 1 << ChannelRange{-90, 150};
        QTest::newRow("Lamda 1") << 2 << ChannelRange{10, 16};
        QTest::newRow("Lamda 2") << 3 << ChannelRange{0, 16};
        QTest::newRow("Ignition Timing") << 4 << ChannelRange{0, 50};
        QTest::newRow("Throttle Position") << 5 << ChannelRange{0, 100};
        QTest::newRow("Injector Duty") << 6 << ChannelRange{0, 40};
        QTest::newRow("Battery Voltage") << 7 << ChannelRange{7, 16};
        QTest::newRow("Water Temperature until the settings apply") << 8 << ChannelRange{60, 230};
        QTest::newRow("Air Temperature") << 9 << ChannelRange{0, 100};
    }
    void fixedRowsBeforeAnySettings()
    {
        QFETCH(int, entry);
        QFETCH(ChannelRange, range);
        QCOMPARE(ChannelRanges().at(entry), range);
    }

    // Units 0 to 3 for pressure and 0 to 2 for temperature each select a row of fixed ranges; a
    // number outside them changes nothing. The two settings are taken independently of each other.
    void displaySettingsSetLoadAndWaterTemperature_data()
    {
        QTest::addColumn<int>("pressureUnit");
        QTest::addColumn<int>("temperatureUnit");
        QTest::addColumn<ChannelRange>("load");
        QTest::addColumn<ChannelRange>("water");
        QTest::newRow("KPA, Celcius")
            << 0 << 0 << ChannelRange{-100, 400} << ChannelRange{-20, 180};
        // The rows are round chart ranges rather than conversions: -20 °C is -4 °F, but 180 °C
        // would be 356 °F where 360 is expected.
        QTest::newRow("PSI, Fahrenheit")
            << 1 << 1 << ChannelRange{-45, 180} << ChannelRange{-4, 360};
        QTest::newRow("BAR, Kelvin") << 2 << 2 << ChannelRange{-1, 4} << ChannelRange{253, 453};
        QTest::newRow("in Hg") << 3 << 0 << ChannelRange{-30, 120} << ChannelRange{-20, 180};
        // Only the pressure unit is unknown here, so Load keeps its first range while water still
        // follows its own unit.
        QTest::newRow("pressure 7 leaves Load")
            << 7 << 0 << ChannelRange{-90, 150} << ChannelRange{-20, 180};
        QTest::newRow("temperature 3 leaves Water")
            << 0 << 3 << ChannelRange{-100, 400} << ChannelRange{60, 230};
        QTest::newRow("negative units leave both")
            << -1 << -1 << ChannelRange{-90, 150} << ChannelRange{60, 230};
    }
    void displaySettingsSetLoadAndWaterTemperature()
    {
        QFETCH(int, pressureUnit);
        QFETCH(int, temperatureUnit);
        QFETCH(ChannelRange, load);
        QFETCH(ChannelRange, water);
        ChannelRanges r;
        r.ApplyDisplaySettings(pressureUnit, temperatureUnit);
        QCOMPARE(r.at(chLoad), load);
        QCOMPARE(r.at(chWaterTemp), water);
        // Two channels that no display setting may touch. Air temperature stays as it is although
        // it is a temperature too.
        QCOMPARE(r.at(chRPM), (ChannelRange{0, 9500}));
        QCOMPARE(r.at(chAirTemp), (ChannelRange{0, 100}));
    }

    // An unknown unit keeps what the previous call set; it does not go back to the ranges from
    // before any settings. So the result depends on the order of the calls.
    void unitOutsideTheTableKeepsTheLastAppliedRow()
    {
        ChannelRanges r;
        r.ApplyDisplaySettings(2, 1);
        r.ApplyDisplaySettings(9, 9);
        QCOMPARE(r.at(chLoad), (ChannelRange{-1, 4}));
        QCOMPARE(r.at(chWaterTemp), (ChannelRange{-4, 360}));
    }

    void bandsAreDrawnAgainstTheirChannelsRangeInWhatTheDisplayShows()
    {
        // bar and Fahrenheit; the air/fuel shown at half the ratio.
        const auto r = chartBandRanges({chRPM, chLoad, chLamda1, chWaterTemp}, 2, 1, 0.5);
        QCOMPARE(r[0], (ChannelRange{0, 9500}));
        QCOMPARE(r[1], (ChannelRange{-1, 4}));
        // Only the air/fuel channels take the factor: 10 to 16 becomes 5 to 8 at 0.5. Battery
        // voltage below is given the same factor and keeps 7 to 16.
        QCOMPARE(r[2], (ChannelRange{5, 8}));
        QCOMPARE(r[3], (ChannelRange{-4, 360}));
        QCOMPARE(chartBandRange(chLamda2, ChannelRanges(), 0.5), (ChannelRange{0, 8}));
        QCOMPARE(chartBandRange(chBattery, ChannelRanges(), 0.5), (ChannelRange{7, 16}));
        // kChartChannels is one past the last entry and gives a default range. The factor is left
        // out here, so it has a default as well.
        QCOMPARE(chartBandRange(kChartChannels, ChannelRanges()), ChannelRange());
        for (int entry = 0; entry < kChartChannels; ++entry)
            QCOMPARE(followsDisplaySettings(entry), entry == chLoad || entry == chWaterTemp);
    }

    void timeIndexReadsALogInOrderInPlace()
    {
        LogTable t;
        // Already in time order, with one time occurring twice, so that position and row number
        // are the same throughout.
        fill(t, {{0.2, 1000, {}}, {0.4, 2000, {}}, {0.4, 2500, {}}, {0.8, 3000, {}}});
        const TimeIndex index(t);
        QCOMPARE(index.size(), 4);
        QCOMPARE(index.row(2), 2);
        // The first position whose time is not below the one asked for: of the two rows at 0.4 it
        // is the earlier one. Past the end the answer is size(), not -1, so it must be checked
        // before it is used as a position.
        QCOMPARE(index.lowerBound(0.4), 1);
        QCOMPARE(index.lowerBound(0.5), 3);
        QCOMPARE(index.lowerBound(9.0), 4);
        // 0.65 lies 0.25 after the row at 0.4 and 0.15 before the row at 0.8, so position 3 is
        // nearer. A time before the log gives the first position.
        QCOMPARE(index.nearest(0.65), 3);
        QCOMPARE(index.nearest(-1.0), 0);
        QCOMPARE(index.positionOfRow(3), 3);
        QCOMPARE(index.positionOfRow(4), -1);
        QVERIFY(!index.isStaleFor(t));
        t.insert();
        // The inserted row has no time and was not posted, yet the index already counts as out of
        // date. An index has to be built again after the table grows.
        QVERIFY(index.isStaleFor(t));
    }

    void timeIndexOrdersALogOutOfOrderAndLeavesOutRowsWithoutTime()
    {
        LogTable t;
        // Sorted by time the rows are 1 (0.2), 3 (0.4) and 0 (0.6). Row 2 has no time and gets no
        // position.
        fill(t, {{0.6, 1, {}}, {0.2, 2, {}}, {{}, 3, {}}, {0.4, 4, {}}});
        const TimeIndex index(t);
        QCOMPARE(index.size(), 3);
        QCOMPARE(index.row(0), 1);
        QCOMPARE(index.row(1), 3);
        QCOMPARE(index.row(2), 0);
        // The inverse of row(): table row 0 is last in time and so has position 2, while the row
        // without a time answers -1.
        QCOMPARE(index.positionOfRow(0), 2);
        QCOMPARE(index.positionOfRow(2), -1);
        // The answer is a position in the index, not a row: position 1 is the row at 0.4, which is
        // row 3 of the table.
        QCOMPARE(index.lowerBound(0.3), 1);
    }

    // A run covers the rows from first up to but not including last. The four expected numbers are
    // the first, last, lowest and highest value, and lowBeforeHigh compares the rows where each
    // extreme occurs for the first time.
    void runGivesEndsExtremesAndTheirOrder_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QList<double>>("firstLastLowHigh");
        QTest::addColumn<bool>("lowBeforeHigh");
        const QList<double> zigzag = {5, 9, 1, 9, 1, 7};
        QTest::newRow("rising") << QList<double>{1, 2, 3} << 0 << 3 << true
                                << QList<double>{1, 3, 1, 3} << true;
        QTest::newRow("falling") << QList<double>{3, 2, 1} << 0 << 3 << true
                                 << QList<double>{3, 1, 1, 3} << false;
        // The first 9 is in row 1 and the first 1 in row 2, so the high comes first although both
        // occur again later.
        QTest::newRow("high first, both repeated")
            << zigzag << 0 << 6 << true << QList<double>{5, 7, 1, 9} << false;
        // Rows 2 to 4 hold 1, 9, 1. The search starts at the run's own first row, so the 9 in row
        // 1 does not count.
        QTest::newRow("low first from the third row")
            << zigzag << 2 << 5 << true << QList<double>{1, 1, 1, 9} << true;
        // Low and high are the same row here, and that case counts as low before high.
        QTest::newRow("flat") << QList<double>{4, 4, 4} << 0 << 3 << true
                              << QList<double>{4, 4, 4, 4} << true;
        QTest::newRow("one row") << zigzag << 1 << 2 << true << QList<double>{9, 9, 9, 9} << true;
        // One NaN refuses the whole run, just as a null does; it is not skipped the way the
        // statistics skip nulls. The last two columns are not read for a refused run.
        QTest::newRow("a NaN") << QList<double>{1, qQNaN(), 3} << 0 << 3 << false << QList<double>{}
                               << true;
        QTest::newRow("empty") << zigzag << 3 << 3 << false << QList<double>{} << true;
    }
    void runGivesEndsExtremesAndTheirOrder()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, found);
        QFETCH(QList<double>, firstLastLowHigh);
        QFETCH(bool, lowBeforeHigh);
        const std::vector<double> column(values.begin(), values.end());
        // One bit a row, a set bit meaning null. A single zero word covers 64 rows, more than any
        // list above has.
        const std::vector<std::uint64_t> nulls(1, 0);
        ChannelColumn::Run run;
        QCOMPARE(ChannelColumn(column, nulls).runOf(first, last, &run), found);
        // A refused run leaves nothing to compare, and the expected list is empty, so indexing it
        // would fail.
        if (!found)
            return;
        TQ_COMPARE_EXACT(run.first, firstLastLowHigh[0]);
        TQ_COMPARE_EXACT(run.last, firstLastLowHigh[1]);
        TQ_COMPARE_EXACT(run.low, firstLastLowHigh[2]);
        TQ_COMPARE_EXACT(run.high, firstLastLowHigh[3]);
        QCOMPARE(run.lowBeforeHigh, lowBeforeHigh);

        // The same through an integer column, and a null anywhere in the run refuses it.
        LogTable t;
        for (double v : values) {
            if (v == v)
                t.setInt(t.insert(), LogTable::RPM, qint64(v));
            else
                t.insert();
        }
        t.post();
        ChannelColumn::Run ints;
        QVERIFY(ChannelColumn(t, LogTable::RPM).runOf(first, last, &ints));
        TQ_COMPARE_EXACT(ints.low, firstLastLowHigh[2]);
        TQ_COMPARE_EXACT(ints.high, firstLastLowHigh[3]);
        QCOMPARE(ints.lowBeforeHigh, lowBeforeHigh);
        // last - 1 is the final row that belongs to the run, so the refusal also shows that the
        // run reaches that far.
        t.setNull(last - 1, LogTable::RPM);
        QVERIFY(!ChannelColumn(t, LogTable::RPM).runOf(first, last, &ints));
    }

    // Runs read through blocks are the runs of a plain scan: over whole blocks, partial ends,
    // ties across blocks (few distinct values), a null and a NaN in some blocks.
    void blocksGiveTheRunsOfAScan()
    {
        constexpr qsizetype kBlock = 4 * ColumnBlocks::kRows; // a stride over several blocks
        // The 37 extra rows leave a last block that is only partly filled.
        constexpr qsizetype kRows = 20 * kBlock + 37;
        std::vector<double> values(kRows);
        // One bit a row, rounded up to whole 64-bit words.
        std::vector<std::uint64_t> nulls((kRows + 63) / 64, 0);
        // A fixed seed gives the same column on every run, so a failing pair of rows can be looked
        // into again. The unsigned arithmetic below wraps by definition.
        quint32 seed = 12345;
        for (qsizetype i = 0; i < kRows; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The upper bits of such a generator vary better than the lower ones. The remainder
            // leaves only the values 0 to 6, so every extreme has many equals.
            values[std::size_t(i)] = double((seed >> 24) % 7); // many ties
        }
        values[std::size_t(5 * kBlock + 3)] = qQNaN();
        const qsizetype nullRow = 11 * kBlock + 200;
        // Sets the bit of that row inside its word, counting from the lowest bit.
        nulls[std::size_t(nullRow / 64)] |= std::uint64_t(1) << (nullRow % 64);
        const ChannelColumn column(values, nulls);
        ColumnBlocks blocks;
        // The summaries have to be built from the column before the runs are asked for, and the
        // same column is passed again with each question.
        blocks.update(column);
        int compared = 0, refused = 0;
        for (qsizetype first = 0; first < kRows; first += 97) {
            // The first start gives the ends 1, 212, 423 and so on. The two steps vary where a run
            // begins and how long it is without trying every pair.
            for (qsizetype last = first + 1; last <= kRows; last += 211) {
                ChannelColumn::Run expected, got;
                const bool scanned = column.runOf(first, last, &expected);
                QCOMPARE(blocks.runOf(column, first, last, &got), scanned);
                if (!scanned) {
                    // Both ways must refuse the same runs, namely those that include the NaN or
                    // the null; their contents are not compared.
                    ++refused;
                    continue;
                }
                ++compared;
                const bool same =
                    sameBits(got.first, expected.first) && sameBits(got.last, expected.last) &&
                    sameBits(got.low, expected.low) && sameBits(got.high, expected.high) &&
                    got.lowBeforeHigh == expected.lowBeforeHigh;
                if (!same)
                    QFAIL(qPrintable(QString("rows %1 to %2").arg(first).arg(last)));
            }
        }
        // Keeps the loop from passing for want of cases: both outcomes must have come up often.
        QVERIFY2(compared > 150 && refused > 150,
                 qPrintable(QString("%1 compared, %2 refused").arg(compared).arg(refused)));
    }

    void blockSummariesGiveTheRunsOfTheRowsThemselves_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("double column") << int(LogTable::FR1);
        QTest::newRow("integer column") << int(LogTable::RPM);
    }
    void blockSummariesGiveTheRunsOfTheRowsThemselves()
    {
        // 1000 rows: a saw with repeated extremes (ties keep the first row), one null and one
        // NaN; every run of a stride of starts and lengths, against a plain walk of the rows.
        QFETCH(int, field);
        LogTable t;
        for (int i = 0; i < 1000; ++i) {
            const auto r = t.insert();
            // Row 1 gives 37; row 7 gives 259 % 101 = 57, less 50, so 7. The values lie between
            // -50 and 100, and the pattern comes back after 707 rows (101 x 7), so the low of row
            // 0 is met again in row 707.
            const int v = (i * 37) % 101 - (i % 7 == 0 ? 50 : 0);
            if (i == 700)
                continue; // null
            t.setInt(r, LogTable::RPM, v);
            // Only the double column gets the NaN in row 850; in the integer column that row is an
            // ordinary value. Quarters are exact in binary.
            t.setFloat(r, LogTable::FR1, i == 850 ? std::nan("") : v / 4.0);
        }
        t.post();
        const ChannelColumn column(t, field);
        ColumnBlocks blocks;
        blocks.update(column);
        QVERIFY(blocks.isFor(column));
        for (qsizetype first = 0; first < 1000; first += 13) {
            // Lengths just below, at and just above 64 and 128, where a mistake at the edge of a
            // group of rows would show, besides short and nearly full runs.
            for (qsizetype length : {1, 2, 63, 64, 65, 128, 129, 200, 333, 999}) {
                // Runs that would go past the table are cut to its 1000 rows.
                const qsizetype last = std::min<qsizetype>(1000, first + length);
                // The walk: first and last, the first lowest and the first highest value.
                bool ok = true;
                double low = 0, high = 0;
                // -1 stands for no row seen yet, so the first value becomes both extremes whatever
                // its sign.
                qsizetype lowAt = -1, highAt = -1;
                for (qsizetype r = first; r < last; ++r) {
                    if (column.isNull(r) || std::isnan(column.value(r))) {
                        ok = false;
                        break;
                    }
                    const double v = column.value(r);
                    // Strictly below, so of equal values the first row stays, which is the rule
                    // the summaries have to follow when they join blocks.
                    if (lowAt < 0 || v < low) {
                        low = v;
                        lowAt = r;
                    }
                    if (highAt < 0 || v > high) {
                        high = v;
                        highAt = r;
                    }
                }
                ChannelColumn::Run run;
                const bool got = blocks.runOf(column, first, last, &run);
                QCOMPARE(got, ok);
                if (!ok)
                    continue;
                QCOMPARE(run.low, low);
                QCOMPARE(run.high, high);
                QCOMPARE(run.lowAt, lowAt);
                QCOMPARE(run.highAt, highAt);
                // Equal rows, as in a run of one row or of equal values, count as low before high.
                QCOMPARE(run.lowBeforeHigh, lowAt <= highAt);
                QCOMPARE(run.first, column.value(first));
                QCOMPARE(run.last, column.value(last - 1));
            }
        }
        // Another size is another column: the summary no longer answers for it.
        const auto r = t.insert();
        t.setInt(r, LogTable::RPM, 1);
        t.post();
        QVERIFY(!blocks.isFor(ChannelColumn(t, field)));
    }

    void emptyTableGivesEmptyIndexAndZeroStatistics()
    {
        LogTable t;
        const TimeIndex index(t);
        QVERIFY(index.isEmpty());
        QCOMPARE(index.nearest(1.0), -1);
        // Positions 0 to 10 do not exist in an empty index; the answer is zero values and no time
        // rather than a failure.
        const RangeStatistics s = rangeStatistics(index, ChannelColumn(t, LogTable::RPM), 0, 10);
        QCOMPARE(s.values, 0);
        TQ_COMPARE_EXACT(s.timeSpan, 0.0);
    }

    void statisticsSkipNullsAndTakeEitherOrder()
    {
        LogTable t;
        fill(t, {{0.2, 1000, 14.5},
                 {0.4, {}, {}},
                 {0.6, 3000, 12.25},
                 {0.8, 2000, 13.0},
                 {1.0, 9000, 16.0}});
        const TimeIndex index(t);
        // Positions 3 to 0, both ends included and given backwards. Position 1 has no RPM, so the
        // mean is (1000 + 3000 + 2000) / 3 = 2000, and the 9000 at position 4 stays out.
        const RangeStatistics rpm = rangeStatistics(index, ChannelColumn(t, LogTable::RPM), 3, 0);
        QCOMPARE(rpm.values, 3);
        TQ_COMPARE_EXACT(rpm.minimum, 1000.0);
        TQ_COMPARE_EXACT(rpm.maximum, 3000.0);
        TQ_COMPARE_EXACT(rpm.mean, 2000.0);
        // Written as the same subtraction, not as 0.6, because the comparison is exact and the
        // rounding has to match.
        TQ_COMPARE_EXACT(rpm.timeSpan, 0.8 - 0.2);

        // Two of the three rows have a value: (14.5 + 12.25) / 2 = 13.375, which is exact in
        // binary.
        const RangeStatistics fr1 = rangeStatistics(index, ChannelColumn(t, LogTable::FR1), 0, 2);
        QCOMPARE(fr1.values, 2);
        TQ_COMPARE_EXACT(fr1.minimum, 12.25);
        TQ_COMPARE_EXACT(fr1.maximum, 14.5);
        TQ_COMPARE_EXACT(fr1.mean, 13.375);

        // A channel no row has (Lamda 2 after a download): no values, the time still counts.
        const RangeStatistics fr2 = rangeStatistics(index, ChannelColumn(t, LogTable::FR2), 0, 4);
        QCOMPARE(fr2.values, 0);
        TQ_COMPARE_EXACT(fr2.timeSpan, 1.0 - 0.2);

        // The end 99 is cut to the last position, so only the row with 9000 is left and no time
        // passes.
        const RangeStatistics one = rangeStatistics(index, ChannelColumn(t, LogTable::RPM), 4, 99);
        QCOMPARE(one.values, 1);
        TQ_COMPARE_EXACT(one.mean, 9000.0);
        TQ_COMPARE_EXACT(one.timeSpan, 0.0);
    }
    void eachFieldHasTheUnitOfTheDisplaySettings_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("pressure");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<bool>("lambda");
        QTest::addColumn<QString>("unit");
        QTest::newRow("reading has none") << int(LogTable::RecordNumber) << 0 << 0 << false << "";
        QTest::newRow("time") << int(LogTable::LogTime) << 0 << 0 << false << "s";
        QTest::newRow("rpm") << int(LogTable::RPM) << 1 << 1 << true << "rpm";
        QTest::newRow("load in kPa") << int(LogTable::Pressure) << 0 << 0 << false << "kPa";
        QTest::newRow("load in psi") << int(LogTable::Pressure) << 1 << 0 << false << "psi";
        QTest::newRow("load in bar") << int(LogTable::Pressure) << 2 << 0 << false << "bar";
        QTest::newRow("load in inHg") << int(LogTable::Pressure) << 3 << 0 << false << "inHg";
        // An unknown pressure unit falls back to kPa here, unlike the ranges, which keep what they
        // had. The unknown temperature unit below falls back to °C in the same way.
        QTest::newRow("load, unit 7") << int(LogTable::Pressure) << 7 << 0 << false << "kPa";
        QTest::newRow("afr 1") << int(LogTable::FR1) << 0 << 0 << false << "AFR";
        QTest::newRow("lambda 1") << int(LogTable::FR1) << 0 << 0 << true
                                  << QStringLiteral("\u03bb");
        QTest::newRow("lambda 2") << int(LogTable::FR2) << 0 << 0 << true
                                  << QStringLiteral("\u03bb");
        QTest::newRow("ignition") << int(LogTable::IgnTiming) << 0 << 0 << false
                                  << QStringLiteral("\u00b0BTDC");
        QTest::newRow("throttle") << int(LogTable::TPS) << 0 << 0 << false << "%";
        QTest::newRow("injector") << int(LogTable::InjMS) << 0 << 0 << false << "ms";
        QTest::newRow("battery") << int(LogTable::BatVolts) << 0 << 0 << false << "V";
        QTest::newRow("water in C")
            << int(LogTable::WTemp) << 0 << 0 << false << QStringLiteral("\u00b0C");
        QTest::newRow("water in F")
            << int(LogTable::WTemp) << 0 << 1 << false << QStringLiteral("\u00b0F");
        QTest::newRow("water in K") << int(LogTable::WTemp) << 0 << 2 << false << "K";
        // Air temperature takes the unit of the settings, although its chart range does not follow
        // them.
        QTest::newRow("air in F") << int(LogTable::ATemp) << 2 << 1 << false
                                  << QStringLiteral("\u00b0F");
        QTest::newRow("water, unit 5")
            << int(LogTable::WTemp) << 0 << 5 << false << QStringLiteral("\u00b0C");
        QTest::newRow("staged has none") << int(LogTable::StagedInj) << 0 << 0 << false << "";
        // StagedInj, field 12, is the last one, so 13 and -1 are the nearest numbers outside.
        QTest::newRow("past the fields") << 13 << 0 << 0 << false << "";
        QTest::newRow("before the fields") << -1 << 0 << 0 << false << "";
    }

    void eachFieldHasTheUnitOfTheDisplaySettings()
    {
        QFETCH(int, field);
        QFETCH(int, pressure);
        QFETCH(int, temperature);
        QFETCH(bool, lambda);
        QFETCH(QString, unit);
        const DisplayUnits units{pressure, temperature, lambda};
        QCOMPARE(fieldUnit(field, units), unit);
        // The two numbers outside the table have no name to look up and are checked by number
        // only.
        if (field >= 0 && field <= LogTable::StagedInj) {
            // By name too, in any case, as a log of another layout names its fields.
            const QString name = LogTable::dataLogFields().at(field).name;
            QCOMPARE(fieldUnit(QStringView(name), units), unit);
            QCOMPARE(fieldUnit(QStringView(name.toLower()), units), unit);
        }
        // The chart's own numbering starts at RPM, field 2, hence the offset; the reading, the
        // time and StagedInj are not chart channels.
        if (field >= LogTable::RPM && field <= LogTable::ATemp)
            QCOMPARE(chartChannelUnit(field - 2, units), unit);
    }

    void unitsGoBesideCaptionsAndOnlyWhereThereIsOne()
    {
        QCOMPARE(withUnit(QStringLiteral("RPM"), QStringLiteral("rpm")),
                 QStringLiteral("RPM (rpm)"));
        QCOMPARE(withUnit(QStringLiteral("Reading"), QString()), QStringLiteral("Reading"));
        // A name the table does not know has no unit, and neither has channel 10, one past the
        // last.
        QCOMPARE(fieldUnit(QStringView(u"Half"), DisplayUnits{}), QString());
        QCOMPARE(chartChannelUnit(10, DisplayUnits{}), QString());
        QCOMPARE(chartChannelUnit(chWaterTemp, DisplayUnits{0, 1, false}),
                 QStringLiteral("\u00b0F"));
    }

    // The expected interval is the middle one of the steps between rows, so a few odd steps do not
    // move it. With fewer than two different times the answer is 0. The times are sums of binary
    // fractions, so the steps are exact.
    void recordIntervalIsTheCommonStepAtTheLogsStart_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<double>("interval");
        QTest::newRow("empty") << QList<double>{} << 0.0;
        QTest::newRow("one row") << QList<double>{0.25} << 0.0;
        QTest::newRow("one time twice") << QList<double>{0.5, 0.5} << 0.0;
        QTest::newRow("even steps") << QList<double>{0.25, 0.5, 0.75, 1.0} << 0.25;
        // A pause of 30 s and a row written twice change nothing.
        QTest::newRow("a pause") << QList<double>{0.5, 1.0, 1.5, 31.5, 32.0, 32.0, 32.5} << 0.5;
        // Two steps of each: the lower middle, a step that occurs.
        QTest::newRow("two and two") << QList<double>{0, 0.125, 0.25, 0.75, 1.25} << 0.125;
    }

    void recordIntervalIsTheCommonStepAtTheLogsStart()
    {
        QFETCH(QList<double>, times);
        QFETCH(double, interval);
        LogTable t;
        for (double time : times) {
            const qsizetype i = t.insert();
            t.setFloat(i, LogTable::LogTime, time);
        }
        t.post();
        const double got = recordInterval(TimeIndex(t));
        TQ_COMPARE_EXACT(got, interval);
    }

    void recordIntervalLooksOnlyAtTheLogsStart()
    {
        // 0.5 s steps for the first thousand and one rows, then ten times as many at 0.125 s.
        LogTable t;
        double time = 0;
        // The short steps outnumber the long ones, so a middle step taken over the whole log would
        // be 0.125; 0.5 comes out only if the sample ends at kIntervalSample.
        for (int r = 0; r < 12000; ++r) {
            const qsizetype i = t.insert();
            t.setFloat(i, LogTable::LogTime, time);
            time += r < kIntervalSample ? 0.5 : 0.125;
        }
        t.post();
        TQ_COMPARE_EXACT(recordInterval(TimeIndex(t)), 0.5);
    }
};

// None of these tests needs a window system, so the program runs without a display.
QTEST_GUILESS_MAIN(TestChartChannels)
#include "tst_ChartChannels.moc"
