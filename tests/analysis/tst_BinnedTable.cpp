// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnalysisLog.h"

#include "analysis/BinnedTable.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "analysis/ScatterBins.h"
#include "analysis/ShownChannels.h"
#include "analysis/TableText.h"
#include "chart/ChartChannels.h"
#include "common/ExactDouble.h"

#include <QTest>

#include <cmath>

using namespace tq;
using namespace tq::test;

namespace {

// RPM x TPS cells of FR1: X edges 0, 1000, 2000, 3000; Y edges 0, 50, 100.
void fillLog(LogTable &t)
{
    // Nine of the 13 rows land in a cell, two lie outside the edges and two have a null in a
    // channel the table needs. Row numbers count from 0 in this order, so row 3 is RPM 1500, TPS
    // 60, FR1 12.0. Adding, dropping or moving a row changes the totals, statistics and row lists
    // that the tests expect.
    addRows(t, {"RPM", "TPS", "FR1"},
            {{500, 10, 14.0},
             {900, 20, 15.0},
             {1000, 10, 13.0}, // on an X edge: the upper cell
             {1500, 60, 12.0},
             {1999, 70, 12.5},
             {1200, 80, 13.5},
             {3000, 100, 11.0}, // the last edges: the last cells
             {3001, 50, 14.0},  // above the last X edge: outside
             {2500, null, 14.0},
             {2500, 50, null},
             {2500, 50, 16.0}, // on a Y edge
             {-1, 10, 14.0},   // below the first X edge: outside
             {600, 30, 14.5}});
}

// The setup that several tests start from and then vary: three RPM cells by two TPS cells, with
// FR1 as the value.
TableSetup rpmByTps()
{
    TableSetup s;
    s.x = LogTable::RPM;
    s.y = LogTable::TPS;
    s.z = LogTable::FR1;
    s.xEdges = {0, 1000, 2000, 3000};
    s.yEdges = {0, 50, 100};
    // With two hits needed, the cell at RPM 1000 to 2000 and TPS 0 to 50, which holds row 2 alone,
    // keeps its count of 1 but has no value to show.
    s.minHits = 2;
    return s;
}

// What one cell should hold, addressed by its X and Y cell numbers from 0. An empty cell has nulls
// for all four statistics; a cell with one row lacks only the deviation, because a sample
// deviation divides by count - 1.
struct ExpectedCell {
    int xi, yi;
    qsizetype count;
    double mean, minimum, maximum, std;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Every test builds its own log, so no state passes from one to
// the next and their order does not matter.
class TestBinnedTable : public QObject {
    Q_OBJECT
private slots:
    // Checks the raw cells first, then the values after the minimum hits, then the rows behind a
    // cell. The totals must account for every row: 3 + 1 + 3 + 2 rows in cells, 2 outside and 2
    // with a null make 13.
    void eachCellHoldsItsRows()
    {
        LogTable t;
        fillLog(t);
        const LogColumns columns(t);
        const TableSetup setup = rpmByTps();
        QString error;
        QVERIFY2(checkTableSetup(columns, setup, &error), qPrintable(error));
        const BinnedTable table = computeTable(columns, setup);
        QCOMPARE(table.xCells, 3);
        QCOMPARE(table.yCells, 2);
        QCOMPARE(table.rows, 13);
        QCOMPARE(table.outside, 2);
        QCOMPARE(table.nulls, 2);
        const double n = kNull;
        // Cell (1, 1) holds FR1 12.0, 12.5 and 13.5: the mean is 38 / 3, the squared differences
        // add up to 7 / 6, and dividing by 3 - 1 gives a variance of 7 / 12. Cell (2, 1) holds 11
        // and 16, each 2.5 from the mean, so its variance is 12.5 / 1.
        const ExpectedCell cells[] = {
            {0, 0, 3, 14.5, 14.0, 15.0, 0.5},
            {1, 0, 1, 13.0, 13.0, 13.0, n},
            {2, 0, 0, n, n, n, n},
            {0, 1, 0, n, n, n, n},
            {1, 1, 3, 38.0 / 3, 12.0, 13.5, std::sqrt(7.0 / 12)},
            {2, 1, 2, 13.5, 11.0, 16.0, std::sqrt(12.5)},
        };
        for (const ExpectedCell &e : cells) {
            const TableCell &c = table.cell(e.xi, e.yi);
            const QByteArray where = QByteArray::number(e.xi) + "," + QByteArray::number(e.yi);
            QVERIFY2(c.count == e.count, where);
            // A NaN never equals itself, so an expected null is checked with isnan. Other values
            // must match bit for bit, which means the expected expressions have to round just as
            // the table's own arithmetic does.
            for (auto [got, want] : {std::pair{c.mean, e.mean}, std::pair{c.minimum, e.minimum},
                                     std::pair{c.maximum, e.maximum}, std::pair{c.std, e.std}})
                QVERIFY2(std::isnan(want) ? std::isnan(got) : bitsOf(got) == bitsOf(want),
                         where + ": " + exactText(got).toLatin1());
        }
        // Under the minimum hits a cell has no value.
        QVERIFY(isNullValue(table.value(1, 0)));
        TQ_COMPARE_EXACT(table.value(0, 0), 14.5);
        // The rows come back in log order, and their number agrees with the cell's count: three in
        // (1, 1) and two in (2, 1). Row 6 is in (2, 1) because the last edge of each axis belongs
        // to the last cell.
        QCOMPARE(rowsInCell(columns, setup, nullptr, 1, 1), (std::vector<qsizetype>{3, 4, 5}));
        QCOMPARE(rowsInCell(columns, setup, nullptr, 2, 1), (std::vector<qsizetype>{6, 10}));
    }

    // In the text the header gives the lower X edge of each cell, and each line starts with its
    // lower Y edge; the closing edges 3000 and 100 do not appear. The cell at 1000, 0 is blank for
    // every statistic, even the count, since its single row is under the minimum of two hits.
    void theStatisticPicksTheValue_data()
    {
        QTest::addColumn<QString>("stat");
        QTest::addColumn<QString>("text");
        QTest::newRow("mean") << "mean"
                              << "Y\\X,0,1000,2000\n0,14.5,,\n50,,12.666666666666666,13.5\n";
        QTest::newRow("min") << "min"
                             << "Y\\X,0,1000,2000\n0,14,,\n50,,12,11\n";
        // The upper-case name shows that a statistic is found whatever its case.
        QTest::newRow("max") << "MAX"
                             << "Y\\X,0,1000,2000\n0,15,,\n50,,13.5,16\n";
        QTest::newRow("count") << "count"
                               << "Y\\X,0,1000,2000\n0,3,,\n50,,3,2\n";
        QTest::newRow("std") << "std"
                             << "Y\\X,0,1000,2000\n0,0.5,,\n50,,0.7637626158259734,"
                                "3.5355339059327378\n";
    }
    void theStatisticPicksTheValue()
    {
        QFETCH(QString, stat);
        QFETCH(QString, text);
        LogTable t;
        fillLog(t);
        const LogColumns columns(t);
        TableSetup setup = rpmByTps();
        // The name lookup gives an optional that is dereferenced unchecked, so a name used in the
        // data rows must be one it knows.
        setup.statistic = *statisticFromName(stat);
        QCOMPARE(tableText(computeTable(columns, setup), setup), text);
    }

    // The outer array runs over the Y cells and the inner ones over X. Unlike the text form, the
    // JSON tells a cell with too few hits (count 1, value null) from an empty one (count 0, value
    // null).
    void jsonGivesEveryCellWithItsCount()
    {
        LogTable t;
        fillLog(t);
        const LogColumns columns(t);
        const TableSetup setup = rpmByTps();
        QCOMPARE(tableJson(computeTable(columns, setup), setup, columns),
                 QStringLiteral(
                     R"({"x": {"channel": "RPM", "edges": [0, 1000, 2000, 3000]}, "y": )"
                     R"({"channel": "TPS", "edges": [0, 50, 100]}, "z": "FR1", "stat": "mean", )"
                     R"("min_hits": 2, "rows": 13, "outside": 2, "null": 2, "cells": [[{"count": )"
                     R"(3, "value": 14.5}, {"count": 1, "value": null}, {"count": 0, "value": )"
                     R"(null}], [{"count": 0, "value": null}, {"count": 3, "value": )"
                     R"(12.666666666666666}, {"count": 2, "value": 13.5}]]})"
                     "\n"));
    }

    void withoutYItIsAHistogram()
    {
        LogTable t;
        fillLog(t);
        const LogColumns columns(t);
        TableSetup setup = rpmByTps();
        // An index of -1 means no channel. Without Y the table has one row of cells, and without Z
        // only the count can be worked out.
        setup.y = -1;
        setup.z = -1;
        setup.statistic = TableStatistic::Count;
        setup.minHits = 1;
        QString error;
        QVERIFY2(checkTableSetup(columns, setup, &error), qPrintable(error));
        const BinnedTable table = computeTable(columns, setup);
        // Only RPM is read now, so rows 8 and 9, whose nulls are in TPS and FR1, count as well: 3
        // + 4 + 4 in the cells and 2 outside make 13. The Y label is empty, hence the line that
        // starts with a comma.
        QCOMPARE(tableText(table, setup), QStringLiteral("Y\\X,0,1000,2000\n,3,4,4\n"));
        QCOMPARE(table.outside, 2);
        QCOMPARE(table.nulls, 0);
        QCOMPARE(tableJson(table, setup, columns),
                 QStringLiteral(R"({"x": {"channel": "RPM", "edges": [0, 1000, 2000, 3000]}, )"
                                R"("y": null, "z": null, "stat": "count", "min_hits": 1, "rows": )"
                                R"(13, "outside": 2, "null": 0, "cells": [[{"count": 3, "value": )"
                                R"(3}, {"count": 4, "value": 4}, {"count": 4, "value": 4}]]})"
                                "\n"));
        // The same setup stops being valid once its statistic needs values to average.
        setup.statistic = TableStatistic::Mean;
        QVERIFY(!checkTableSetup(columns, setup, &error));
        QCOMPARE(error, QStringLiteral("The mean needs a Z channel"));
    }

    void theFilterLeavesRowsOut()
    {
        LogTable t;
        fillLog(t);
        const LogColumns columns(t);
        RowMask mask;
        ExpressionError error;
        // The filter drops rows 6 and 7, at 3000 and 3001 rpm. Rows left out are not counted
        // anywhere: the total falls to 11, only row 11 at -1 rpm is still outside, and the last
        // cell keeps row 10 alone.
        QVERIFY(evaluateFilter(QStringLiteral("RPM < 3000"), columns, &mask, &error));
        QCOMPARE(filterSummary(mask), QStringLiteral("Filter: 11 of 13 rows"));
        const TableSetup setup = rpmByTps();
        const BinnedTable table = computeTable(columns, setup, &mask);
        QCOMPARE(table.rows, 11);
        QCOMPARE(table.outside, 1);
        QCOMPARE(table.nulls, 2);
        QCOMPARE(table.cell(2, 1).count, 1);
        // A null fails the filter; so does a division by zero.
        QVERIFY(evaluateFilter(QStringLiteral("FR1 > 0 && 1 / (TPS - 50) != 0"), columns, &mask,
                               &error));
        QCOMPARE(filterSummary(mask), QStringLiteral("Filter: 9 of 13 rows"));
        // Rows 7 and 10 have TPS 50 and divide by zero, row 8 has no TPS and row 9 no FR1. The
        // other nine rows pass.
        QVERIFY(!mask.passes(7) && !mask.passes(8) && !mask.passes(9) && !mask.passes(10));
        // A bad filter leaves the mask as it was.
        QVERIFY(!evaluateFilter(QStringLiteral("TPS >"), columns, &mask, &error));
        QCOMPARE(mask.passed, 9);
        // A blank filter counts as no filter: it succeeds and lets every row through, replacing
        // the nine passes left from before.
        QVERIFY(evaluateFilter(QStringLiteral(" "), columns, &mask, &error));
        QCOMPARE(filterSummary(mask), QStringLiteral("Filter: 13 of 13 rows"));
    }

    // Follows the choice of a range for the default edges: the chart's range for a channel that
    // has one, then the range in a math channel's definition, and otherwise the lowest and highest
    // value in the data.
    void defaultEdgesFollowTheChartRanges()
    {
        LogTable t;
        addRows(t, {"RPM", "StagedInj"}, {{800, 4}, {900, 20}});
        // The two definitions become channels 13 and 14, in the order given, after the log's own
        // fields. Duty brings a range of 0 to 32 and Open has none.
        MathChannels m(t);
        QString error;
        QVERIFY(m.setDefinitions({{"Duty", "RPM / 100", "%", "", 0.0, 32.0},
                                  {"Open", "RPM", "", "", std::nullopt, std::nullopt}},
                                 &error));
        const ChannelRanges ranges;
        // RPM gets cells of a round 500 rpm, 19 of them up to 9500, instead of the sixteen equal
        // cells the other channels get.
        std::vector<double> rpm;
        for (int v = 0; v <= 9500; v += 500)
            rpm.push_back(v);
        QCOMPARE(defaultEdges(m, LogTable::RPM, ranges), rpm);
        // Sixteen cells need 17 edges. Multiplying before dividing makes the last edge come out as
        // exactly the upper limit: for -90 to 150 the edges are 15 apart, and i = 16 gives -90 +
        // 240 * 16 / 16 = 150.
        const auto sixteen = [](double from, double to) {
            std::vector<double> e;
            for (int i = 0; i <= 16; ++i)
                e.push_back(from + (to - from) * i / 16);
            return e;
        };
        QCOMPARE(defaultEdges(m, LogTable::TPS, ranges), sixteen(0, 100));
        QCOMPARE(defaultEdges(m, LogTable::Pressure, ranges), sixteen(-90, 150));
        QCOMPARE(defaultEdges(m, 13, ranges), sixteen(0, 32));    // the channel's own range
        QCOMPARE(defaultEdges(m, 14, ranges), sixteen(800, 900)); // the data's
        QCOMPARE(defaultEdges(m, LogTable::StagedInj, ranges), sixteen(4, 20));
    }

    void shownChannelsScaleTheValuesRangesAndBinsOfTheirChannels()
    {
        // FR1 shown as lambda at 12.5 (a factor that keeps the products exact); FR2 as stored.
        LogTable t;
        // At a factor of 1 / 12.5 the stored 25.0 reads as 2 and 12.5 as 1, while a null stays
        // null and is not scaled into a number.
        addRows(t, {"FR1", "FR2"}, {{25.0, 12.5}, {null, 10.0}, {12.5, null}});
        MathChannels m(t);
        ShownChannels shown(m);
        shown.setShown(LogTable::FR1, 1.0 / 12.5, QStringLiteral("FR1 (lambda)"));
        std::vector<double> values(3);
        shown.read(LogTable::FR1, 0, 3, values.data());
        QCOMPARE(valuesText(values), QStringLiteral("2 - 1"));
        shown.read(LogTable::FR2, 0, 3, values.data());
        QCOMPARE(valuesText(values), QStringLiteral("12.5 10 -"));
        QCOMPARE(shown.displayName(LogTable::FR1), QStringLiteral("FR1 (lambda)"));
        QCOMPARE(shown.indexOf(u"FR1"), int(LogTable::FR1)); // formulas still name it FR1
        // The chart's 10 to 16 AFR, and so the sixteen default cells, in lambda.
        const ChannelRanges ranges;
        // The range must be scaled along with the values, or lambda readings near 1 would fall
        // below a range that starts at 10. Here 10 to 16 becomes 0.8 to 1.28, while FR2, which has
        // no scale set, keeps its upper limit of 16.
        const ChannelSource::Range r = channelRange(shown, LogTable::FR1, ranges);
        QCOMPARE(r.minimum, 10.0 * (1.0 / 12.5));
        QCOMPARE(r.maximum, 16.0 * (1.0 / 12.5));
        QCOMPARE(defaultEdges(shown, LogTable::FR1, ranges).size(), std::size_t(17));
        QCOMPARE(channelRange(shown, LogTable::FR2, ranges).maximum, 16.0);
        // Clearing takes the scale away without touching the log: the first value reads 25 again.
        shown.clearShown();
        shown.read(LogTable::FR1, 0, 1, values.data());
        QCOMPARE(values[0], 25.0);
    }

    void edgesAreParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("edges"); // or the error
        QTest::newRow("steps") << "0:2000:500"
                               << "0 500 1000 1500 2000";
        // The edges must come out as the short decimals themselves. A running sum of 0.1 from -1
        // would miss 0 by a rounding error and show it in the text.
        QTest::newRow("fractional steps") << "-1:1:0.1"
                                          << "-1 -0.9 -0.8 -0.7 -0.6 -0.5 -0.4 -0.3 -0.2 -0.1 0 "
                                             "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1";
        QTest::newRow("list") << "0, 800,1200.5"
                              << "0 800 1200.5";
        QTest::newRow("uneven steps") << "0:1000:300"
                                      << "\"0:1000:300\": TO must be a whole number of steps "
                                         "from FROM (at most 100000)";
        QTest::newRow("not increasing") << "0,500,500"
                                        << "\"0,500,500\": bin edges must be at least two "
                                           "increasing numbers";
        QTest::newRow("one edge") << "5"
                                  << "\"5\": bin edges must be at least two increasing "
                                     "numbers";
        // Commas separate the edges, so the text splits into 0, 1 and 5;2, and the message names
        // the piece that failed as well as the whole text.
        QTest::newRow("comma decimal") << "0,1,5;2"
                                       << "\"5;2\" in \"0,1,5;2\" is not a number";
        QTest::newRow("no step") << "0:10:0"
                                 << "Expected FROM:TO:STEP with FROM < TO and STEP > "
                                    "0, got \"0:10:0\"";
        // A range may have 100000 steps, which is 100001 edges, the same limit as for a written
        // list. This one is a single step over.
        QTest::newRow("100001 steps") << "0:100001:1"
                                      << "\"0:100001:1\": TO must be a whole number of steps "
                                         "from FROM (at most 100000)";
        // The number of steps, 1e300 / 1e-300, overflows a double to infinity. It has to be
        // refused while still a floating-point number, since converting it to an integer would be
        // undefined.
        QTest::newRow("steps past any integer") << "0:1e300:1e-300"
                                                << "\"0:1e300:1e-300\": TO must be a whole "
                                                   "number of steps from FROM (at most 100000)";
        // The list also fails to increase, but the message is about its length, so the limit takes
        // precedence over the order. The long text is cut short in the message.
        QTest::newRow("100002 listed edges")
            << QString(QStringLiteral("1,").repeated(100001) + u'2')
            << "\"1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,...\": at most 100001 bin edges";
    }
    void edgesAreParsed()
    {
        QFETCH(QString, text);
        QFETCH(QString, edges);
        // The 42 is a marker: a failed parse must leave the caller's edges as they were, and a
        // successful one must replace them and not append.
        std::vector<double> got{42};
        QString error;
        if (parseEdges(text, &got, &error)) {
            QStringList numbers;
            for (double e : got)
                numbers << shortestNumber(e);
            QCOMPARE(numbers.join(u' '), edges);
        } else {
            QCOMPARE(error, edges);
            QCOMPARE(got, std::vector<double>{42});
        }
    }

    // A table is allocated whole: bins that would need more than a million cells are refused
    // before it is, with the sizes in the message.
    void binsOfMoreThanAMillionCellsAreRefused_data()
    {
        QTest::addColumn<QString>("xBins");
        QTest::addColumn<QString>("yBins"); // "" for a histogram
        QTest::addColumn<QString>("error"); // "" when the setup checks
        QTest::newRow("400 GB") << "0:100000:1"
                                << "-50000:50000:1"
                                << "100,000 x 100,000 bins make 10,000,000,000 cells; a table "
                                   "holds at most 1,000,000";
        // The limit itself is allowed: 1000 x 1000 cells is exactly a million, and one more Y cell
        // makes 1,001,000.
        QTest::newRow("a million") << "0:1000:1"
                                   << "0:1000:1"
                                   << "";
        QTest::newRow("one more row") << "0:1000:1"
                                      << "0:1001:1"
                                      << "1,000 x 1,001 bins make 1,001,000 cells; a table "
                                         "holds at most 1,000,000";
        // A histogram has one row of cells, so even the longest list of edges stays at 100,000
        // cells.
        QTest::newRow("long histogram") << "0:100000:1"
                                        << ""
                                        << "";
    }
    void binsOfMoreThanAMillionCellsAreRefused()
    {
        QFETCH(QString, xBins);
        QFETCH(QString, yBins);
        QFETCH(QString, error);
        LogTable t;
        fillLog(t);
        const LogColumns columns(t);
        TableSetup s;
        s.x = columns.indexOf(u"RPM");
        s.y = yBins.isEmpty() ? -1 : columns.indexOf(u"TPS");
        s.statistic = TableStatistic::Count;
        QString why;
        QVERIFY(parseEdges(xBins, &s.xEdges, &why));
        if (!yBins.isEmpty())
            QVERIFY(parseEdges(yBins, &s.yEdges, &why));
        QCOMPARE(checkTableSetup(columns, s, &why), error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(why, error);
            // The check of the bins alone must refuse the same setup; it needs only the edges, not
            // the log's columns.
            QVERIFY(!checkTableBins(s, &why));
            return;
        }
        const BinnedTable table = computeTable(columns, s);
        // The cells are stored as one flat list, X cells times Y cells, with a histogram counting
        // as one Y cell. The product is formed in 64 bits.
        QCOMPARE(qint64(table.cells.size()),
                 qint64(s.xEdges.size() - 1) * qint64(yBins.isEmpty() ? 1 : s.yEdges.size() - 1));
    }

    // A cell includes its lower edge and not its upper one, so 10 is in cell 1 and 51 in cell 4.
    // The last cell also takes its upper edge: 100 is in cell 4, and 100.001 is outside. The
    // uneven widths rule out finding the cell by dividing by a fixed width.
    void edgeValuesFindTheirCells()
    {
        const std::vector<double> uneven{0, 10, 11, 50, 51, 100};
        const std::pair<double, int> cases[] = {{-0.001, -1}, {0, 0},   {9.999, 0},   {10, 1},
                                                {10.5, 1},    {11, 2},  {50.9, 3},    {51, 4},
                                                {99.99, 4},   {100, 4}, {100.001, -1}};
        for (auto [v, cell] : cases)
            QVERIFY2(cellOf(uneven, v) == cell, qPrintable(QString::number(v)));
        // A null belongs to no cell and gives the same -1 as a value outside the edges.
        QCOMPARE(cellOf(uneven, kNull), -1);
    }

    void numbersAreShortAndExact_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 9500.0 << "9500";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("negative") << -12.25 << "-12.25";
        QTest::newRow("third") << 38.0 / 3 << "12.666666666666666";
        QTest::newRow("million") << 1e6 << "1000000";
        QTest::newRow("tiny") << 1e-7 << "1e-07";
        QTest::newRow("huge") << 1e20 << "1e+20";
        // The sign of a negative zero is dropped, so an edge or value that works out as -0.0 is
        // not written as "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
    }
    void numbersAreShortAndExact()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(shortestNumber(value), text);
    }

    void scatterBinsPointsPerPixel()
    {
        LogTable t;
        // A 10 x 10 picture over RPM 0..1000 and TPS 0..100: one pixel is 100 rpm by 10 %.
        addRows(t, {"RPM", "TPS", "FR1"},
                {{0, 0, 10},       // bottom left pixel (0, 9)
                 {50, 5, 20},      // the same pixel
                 {1000, 100, 14},  // top right (9, 0): the far edges belong to the last pixels
                 {550, 45, null},  // (5, 5), drawn without a colour
                 {1001, 50, 14},   // outside
                 {null, 50, 14}}); // null
        const LogColumns columns(t);
        // Pixel rows count down from the top, so TPS 0 is in row 9. For the fourth point, 550 rpm
        // gives column 5, and 45 % is the fifth band from the bottom, which is row 9 - 4 = 5.
        ScatterSetup setup{LogTable::RPM, LogTable::TPS, LogTable::FR1, 0, 1000, 0, 100, 10, 10};
        const ScatterBins bins = binScatter(columns, setup);
        // A null X or Y keeps a point out of the picture, but a null Z does not: four points are
        // drawn, one of them without a value, and they fill three pixels because the first two
        // share one.
        QCOMPARE(bins.points, 4);
        QCOMPARE(bins.outside, 1);
        QCOMPARE(bins.nulls, 1);
        QCOMPARE(bins.pixels.size(), std::size_t(3));
        const auto check = [&](std::size_t i, int px, int py, qsizetype count, double z,
                               qsizetype row) {
            const ScatterPixel &p = bins.pixels[i];
            QCOMPARE(p.px, px);
            QCOMPARE(p.py, py);
            QCOMPARE(p.count, count);
            QVERIFY(std::isnan(z) ? std::isnan(p.z) : p.z == z);
            QCOMPARE(p.row, row);
        };
        // The shared pixel has the mean of 10 and 20 as its value and the first of its rows, 0, as
        // its row.
        check(0, 0, 9, 2, 15, 0);
        check(1, 9, 0, 1, 14, 2);
        check(2, 5, 5, 1, kNull, 3);
        // The position is in pixels with fractions. Row 3 lies at 5.5, 5.5, well within the reach
        // of 2; around 2, 2 no point is within 1, which gives -1.
        QCOMPARE(nearestScatterRow(columns, setup, nullptr, 5.4, 5.6, 2), 3);
        QCOMPARE(nearestScatterRow(columns, setup, nullptr, 2, 2, 1), -1);
        RowMask mask;
        // The filter drops row 0 at 0 rpm, so the shared pixel keeps only its second point.
        QVERIFY(evaluateFilter(QStringLiteral("RPM > 10"), columns, &mask, nullptr));
        QCOMPARE(binScatter(columns, setup, &mask).pixels.front().count, 1);
    }
};

// Runs the tests with a core application, so they need no display. The include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBinnedTable)
#include "tst_BinnedTable.moc"
