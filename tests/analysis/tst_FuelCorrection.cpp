// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnalysisLog.h"

#include "analysis/FuelCorrection.h"
#include "common/ExactDouble.h"

#include <QTest>

#include <cmath>

using namespace tq;
using namespace tq::test;

// Checks how logged mixture readings become per-cell corrections for a fuel map. The cases write a
// handful of rows into a log, adjust a small setup and pass both to computeCorrection, then
// compare hits, weights, medians and changes with values worked out by hand or by a second
// computation. Some go one step further and feed the result to percentMap or applyCorrection,
// which needs the computed result first. The cases share no state: each builds its own log and
// setup, so they can run alone or in any order.
Q_DECLARE_METATYPE(tq::Confidence)

namespace {

// No rule on: the cases below look at the cells alone.
CorrectionSetup bareSetup()
{
    // The grid has 3 x 3 cells. Whatever is not set here keeps its default, and several cases rely
    // on those defaults: the 14.7 target, the 15 % limit, and the minimum hits and weight.
    CorrectionSetup s;
    s.x = QStringLiteral("RPM");
    s.y = QStringLiteral("Pressure");
    s.xAxis = {1000, 2000, 3000};
    s.yAxis = {0, 50, 100};
    // The rules are on in a default setup, so each must be switched off, or they could remove rows
    // from the tiny logs used below.
    for (RuleSetting &r : s.rules)
        r.enabled = false;
    return s;
}

// A failed computation only prints a warning and returns the result as it stands. The failure then
// shows in the caller's comparisons, so cases that test an error call computeCorrection
// themselves.
CorrectionResult correct(const LogTable &log, const CorrectionSetup &setup,
                         CorrectionSamples *samples = nullptr)
{
    const LogColumns columns(log);
    CorrectionResult r;
    QString error;
    if (!computeCorrection({&columns}, setup, &r, &error, samples))
        qWarning("%s", qPrintable(error));
    return r;
}

} // namespace

// QTest runs the private slots as test cases. A slot ending in _data is not a case itself: it
// fills the table for the slot of the same name, which then runs once per table row.
class TestFuelCorrection : public QObject {
    Q_OBJECT
private slots:
    void aRowIsSharedBetweenTheFourBreakpointsAroundIt();
    void aRowOnABreakpointGoesWhollyToIt();
    void nearestGivesTheWholeRowToTheNearestBreakpointAndTiesToTheLower();
    void theCellsAgreeWithADirectComputationOfTheWeights();
    void aLeanMixtureRaisesTheMapValue();
    void theChangeIsLimitedToTheMaximum();
    void aLockedCellGetsNoChange();
    void theDelayTakesTheMeasuredValueBetweenTheRowsAround();
    void theDelayCurveIsInterpolatedAndHeldFlat();
    void eachDefaultRuleRemovesTheRowMeantForIt_data();
    void eachDefaultRuleRemovesTheRowMeantForIt();
    void aFormulaFiltersOnTopOfTheRules();
    void theConfidenceFollowsHitsWeightAndSpread_data();
    void theConfidenceFollowsHitsWeightAndSpread();
    void theMedianOfAnEvenCountIsTheMeanOfTheMiddleTwo();
    void twoLogsEqualOneLogHoldingBoth();
    void aTargetTableIsLookedUpAtTheRowsOwnPoint();
    void theMeanOfBothSensorsUsesTheOnePresent();
    void aMissingChannelIsNamed();
    void eachRowTakesTheDelayOfItsOwnSpeed();
    void aRatioShownAsLambdaIsReadAsAfr();
    void aPercentTableOfAnotherSetupIsEmpty();
};

void TestFuelCorrection::aRowIsSharedBetweenTheFourBreakpointsAroundIt()
{
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1"},
            {{1250, 12.5, 16.17}, {3500, 50, 14.7}, {2000, null, 14.7}, {2000, 50, null}});
    CorrectionSetup s = bareSetup();
    s.minHits = 1;
    s.minWeight = 0;
    const CorrectionResult r = correct(log, s);
    // Every row ends up in exactly one count: one used, one beyond 3000 RPM, and two with a null
    // in a needed channel.
    QCOMPARE(r.counts.rows, 4);
    QCOMPARE(r.counts.used, 1);
    QCOMPARE(r.counts.outside, 1);
    QCOMPARE(r.counts.nulls, 2);
    struct {
        int xi, yi;
        double weight;
    } const expected[] = {{0, 0, 0.5625}, {1, 0, 0.1875}, {0, 1, 0.1875}, {1, 1, 0.0625}};
    // The sample is measured over wanted, here 1.1. The weight decides how much a sample counts,
    // not its value, so all four cells hold the same median, and a single sample has no deviation.
    const double f = 16.17 / 14.7;
    for (const auto &e : expected) {
        const CorrectionCell &c = r.cell(e.xi, e.yi);
        QCOMPARE(c.hits, 1);
        TQ_COMPARE_EXACT(c.weight, e.weight);
        TQ_COMPARE_EXACT(c.median, f);
        TQ_COMPARE_EXACT(c.mad, 0.0);
    }
    // The row at 3500 RPM must not be pulled in to the last column: a row outside the axes is
    // dropped, not clamped.
    for (int yi = 0; yi < 3; ++yi)
        for (int xi = 0; xi < 3; ++xi)
            if (xi == 2 || yi == 2)
                QCOMPARE(r.cell(xi, yi).hits, 0);
}

// Both rows sit on corners of the grid. The one at 3000 and 100 is on the last breakpoint of each
// axis, where there is no next breakpoint to share with.
void TestFuelCorrection::aRowOnABreakpointGoesWhollyToIt()
{
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1"}, {{3000, 100, 13.0}, {1000, 0, 15.0}});
    CorrectionSetup s = bareSetup();
    s.minHits = 1;
    s.minWeight = 0;
    const CorrectionResult r = correct(log, s);
    QCOMPARE(r.counts.used, 2);
    qsizetype hits = 0;
    // Summing over all cells shows that a neighbour with weight 0 is not counted as hit. If it
    // were, the total would exceed the two rows.
    for (const CorrectionCell &c : r.cells)
        hits += c.hits;
    QCOMPARE(hits, 2);
    TQ_COMPARE_EXACT(r.cell(2, 2).weight, 1.0);
    TQ_COMPARE_EXACT(r.cell(2, 2).mean, 13.0 / 14.7);
    TQ_COMPARE_EXACT(r.cell(0, 0).mean, 15.0 / 14.7);
}

// The second row is exactly halfway on both axes, 1500 between 1000 and 2000 and 25 between 0 and
// 50. The minimums stay at their defaults, because hits and weights are recorded even in cells
// with too little data for a change.
void TestFuelCorrection::nearestGivesTheWholeRowToTheNearestBreakpointAndTiesToTheLower()
{
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1"},
            {{1400, 30, 14.7}, {1500, 25, 14.7}, {2600, 74, 14.7}});
    CorrectionSetup s = bareSetup();
    s.method = CellMethod::Nearest;
    const CorrectionResult r = correct(log, s);
    QCOMPARE(r.cell(0, 1).hits, 1); // 1400 -> 1000, 30 -> 50
    QCOMPARE(r.cell(0, 0).hits, 1); // both ties: the lower breakpoints
    QCOMPARE(r.cell(2, 1).hits, 1); // 2600 -> 3000, 74 -> 50
    TQ_COMPARE_EXACT(r.cell(2, 1).weight, 1.0);
    // Three rows must give three hits in total, which rules out any sharing with a neighbour.
    qsizetype hits = 0;
    for (const CorrectionCell &c : r.cells)
        hits += c.hits;
    QCOMPARE(hits, 3);
}

void TestFuelCorrection::theCellsAgreeWithADirectComputationOfTheWeights()
{
    // A pseudo-random log; each breakpoint's weight computed from the written formula
    // w = (1 - |x - xi| / spacing) (1 - |y - yj| / spacing), on the side the row lies.
    LogTable log;
    std::vector<std::vector<Cell>> rows;
    // A fixed seed gives the same rows in every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits, which the generator depends on.
    quint32 seed = 12345;
    const auto next = [&](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a number from 0 up to but not including 1, so lo
        // can occur and hi is left out. The low bits are dropped because they repeat quickly in
        // this kind of generator.
        return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
    };
    // Both ranges reach past the axes, so some rows must be counted as outside. The braces
    // evaluate the three calls from left to right, which keeps the sequence well defined.
    for (int i = 0; i < 400; ++i)
        rows.push_back({double(int(next(800, 3200))), next(-10, 110), next(11, 17)});
    addRows(log, {"RPM", "Pressure", "FR1"}, rows);
    CorrectionSetup s = bareSetup();
    // Uneven spacing catches a weight divided by the wrong interval. At 1750 RPM the breakpoint
    // 1500 gets 1 - 250/1000 = 0.75 and 2500 gets 0.25.
    s.xAxis = {1000, 1500, 2500, 3000};
    const CorrectionResult r = correct(log, s);

    // Takes the interval below breakpoint i, then the one above, and gives 0 when v lies in
    // neither. On the breakpoint itself either branch yields 1, so the order of the two tests does
    // not matter. The index checks cover the first and last breakpoints, which have one side only.
    const auto weight = [](const std::vector<double> &a, std::size_t i, double v) {
        if (i > 0 && v >= a[i - 1] && v <= a[i])
            return 1 - std::abs(v - a[i]) / (a[i] - a[i - 1]);
        if (i + 1 < a.size() && v >= a[i] && v <= a[i + 1])
            return 1 - std::abs(v - a[i]) / (a[i + 1] - a[i]);
        return 0.0;
    };
    qsizetype outside = 0;
    // The limits belong to the grid: a row exactly on the first or last breakpoint is not outside.
    for (const auto &row : rows)
        outside += *row[0] < 1000 || *row[0] > 3000 || *row[1] < 0 || *row[1] > 100;
    QCOMPARE(r.counts.outside, outside);
    for (std::size_t yj = 0; yj < s.yAxis.size(); ++yj) {
        for (std::size_t xi = 0; xi < s.xAxis.size(); ++xi) {
            qsizetype hits = 0;
            double sum = 0, weighted = 0;
            for (const auto &row : rows) {
                const double w = weight(s.xAxis, xi, *row[0]) * weight(s.yAxis, yj, *row[1]);
                // A row exactly on a neighbouring breakpoint has weight 0 here and must not add a
                // hit.
                if (w > 0) {
                    ++hits;
                    sum += w;
                    weighted += w * (*row[2] / 14.7);
                }
            }
            const CorrectionCell &c = r.cell(int(xi), int(yj));
            QCOMPARE(c.hits, hits);
            // QCOMPARE allows doubles a tiny relative difference. That is needed here, because
            // this reference computes the weights by its own route and may round differently.
            QCOMPARE(c.weight, sum);
            // An empty cell would divide 0 by 0.
            if (hits)
                QCOMPARE(c.mean, weighted / sum);
        }
    }
}

void TestFuelCorrection::aLeanMixtureRaisesTheMapValue()
{
    // 10 % lean: 16.17 measured against 14.7 wanted. The map value must grow by 10 %.
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1"}, {{2000, 50, 16.17}, {2000, 50, 16.17}});
    CorrectionSetup s = bareSetup();
    // Each row lies on the breakpoint and weighs 1, so the cell has exactly 2 hits and weight 2.
    // Getting a change at all shows that both minimums are inclusive.
    s.minHits = 2;
    s.minWeight = 2;
    CorrectionResult r = correct(log, s);
    const CorrectionCell &c = r.cell(1, 1);
    QCOMPARE(c.confidence, Confidence::Medium);
    QVERIFY(std::abs(c.change - 1.10) < 1e-12);
    const FuelMap percent = percentMap(r, s);
    // The table holds the change in percent, 1.10 becoming 10. The exact comparison, unlike the
    // tolerance above, requires the value to be rounded to a clean 10. A cell without a change is
    // NaN, not 0, so it can be told from a cell that needs no correction.
    TQ_COMPARE_EXACT(percent.value(1, 1), 10.0);
    QVERIFY(std::isnan(percent.value(0, 0)));

    FuelMap map;
    map.x = s.xAxis;
    map.y = s.yAxis;
    map.values.assign(9, 50.0);
    FuelMap out;
    QString error;
    // The result is passed by pointer because applyCorrection also writes the new map value back
    // into its cells, as checked below. 50 x 1.10 gives 55, while a cell without a change keeps
    // its 50.
    QVERIFY(applyCorrection(&r, s, map, 0, &out, &error));
    TQ_COMPARE_EXACT(out.value(1, 1), 55.0);
    TQ_COMPARE_EXACT(out.value(0, 0), 50.0);
    TQ_COMPARE_EXACT(r.cell(1, 1).newValue, 55.0);
}

void TestFuelCorrection::theChangeIsLimitedToTheMaximum()
{
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1"},
            {{1000, 0, 20.0}, {1000, 0, 20.0}, {3000, 100, 10.0}, {3000, 100, 10.0}});
    CorrectionSetup s = bareSetup();
    s.minHits = 2;
    s.minWeight = 2;
    const CorrectionResult r = correct(log, s);
    // 20 / 14.7 is about 1.36 and 10 / 14.7 about 0.68. The default limit of 15 % cuts them to
    // 1.15 and 0.85.
    TQ_COMPARE_EXACT(r.cell(0, 0).change, nearestDouble(115, 2));
    TQ_COMPARE_EXACT(r.cell(2, 2).change, nearestDouble(85, 2));
    TQ_COMPARE_EXACT(r.cell(0, 0).mean, 20.0 / 14.7); // the mean itself is kept
    // With 40 % allowed, 1.36 lies inside the limit and the change is the plain ratio again.
    s.maxChange = 40;
    TQ_COMPARE_EXACT(correct(log, s).cell(0, 0).change, 20.0 / 14.7);
}

void TestFuelCorrection::aLockedCellGetsNoChange()
{
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1"},
            {{1000, 0, 16.0}, {1000, 0, 16.0}, {2000, 0, 16.0}, {2000, 0, 16.0}});
    CorrectionSetup s = bareSetup();
    s.minHits = 2;
    s.minWeight = 2;
    // One flag per cell, stored row by row with x running fastest. Index 1 is therefore x index 1,
    // y index 0.
    s.locked.assign(9, 0);
    s.locked[1] = 1; // (x 2000, y 0)
    CorrectionResult r = correct(log, s);
    QVERIFY(r.cell(1, 0).locked);
    // Locking holds back only the change. The hits are still counted, so the cell goes on showing
    // what was measured there.
    QVERIFY(std::isnan(r.cell(1, 0).change));
    QCOMPARE(r.cell(1, 0).hits, 2);
    TQ_COMPARE_EXACT(r.cell(0, 0).change, 16.0 / 14.7);

    FuelMap map;
    map.x = s.xAxis;
    map.y = s.yAxis;
    // New values are rounded to this many decimals, so the expected value below is the rounded
    // product.
    map.decimals = 1;
    map.values.assign(9, 40.5);
    FuelMap out;
    QString error;
    QVERIFY(applyCorrection(&r, s, map, 0, &out, &error));
    TQ_COMPARE_EXACT(out.value(1, 0), 40.5);
    // 40.5 * 16 / 14.7 = 44.0816..., to the map's one decimal.
    TQ_COMPARE_EXACT(out.value(0, 0), nearestDouble(441, 1));
}

void TestFuelCorrection::theDelayTakesTheMeasuredValueBetweenTheRowsAround()
{
    LogTable log;
    addRows(log, {"LogTime", "RPM", "Pressure", "FR1"},
            {{0.0, 2000, 50, 14.0}, {1.0, 2000, 50, 15.0}, {2.0, 2000, 50, 16.0}});
    CorrectionSetup s = bareSetup();
    // A target of 10 makes each ratio the measured value divided by 10. The expected values repeat
    // that division so that they round the same way.
    s.targetAfr = 10;
    s.minHits = 1;
    s.minWeight = 0;
    s.delay.seconds = 0.5;
    const CorrectionResult r = correct(log, s);
    QCOMPARE(r.counts.pastEnd, 1); // 2.5 s lies after the last row
    QCOMPARE(r.counts.used, 2);
    const CorrectionCell &c = r.cell(1, 1);
    QCOMPARE(c.hits, 2);
    // 14.5 and 15.5 credited to the first two rows.
    TQ_COMPARE_EXACT(c.median, (14.5 / 10 + 15.5 / 10) / 2);
    TQ_COMPARE_EXACT(c.mean, (14.5 / 10 + 15.5 / 10) / 2);
    s.delay.seconds = 1.0; // on a row exactly
    // The first two rows now read 15.0 and 16.0 directly. The second lands on the last row's own
    // time, which still counts as inside the log; just the row at 2.0 s, needing 3.0 s, is past
    // the end.
    const CorrectionResult exact = correct(log, s);
    QCOMPARE(exact.counts.pastEnd, 1);
    TQ_COMPARE_EXACT(exact.cell(1, 1).median, (15.0 / 10 + 16.0 / 10) / 2);
}

void TestFuelCorrection::theDelayCurveIsInterpolatedAndHeldFlat()
{
    SensorDelay d;
    QString error;
    QVERIFY(parseDelayCurve(QStringLiteral("1000:0.2,6000:0.08"), &d, &error));
    // Below the first point and above the last the delay stays at the end values, 0.2 and 0.08,
    // and is not extrapolated.
    TQ_COMPARE_EXACT(d.at(500), 0.2);
    TQ_COMPARE_EXACT(d.at(1000), 0.2);
    TQ_COMPARE_EXACT(d.at(8000), 0.08);
    // Halfway between the points, about 0.14 s. It is written as the interpolation itself because
    // the comparison is exact and a literal 0.14 could differ in the last bit.
    TQ_COMPARE_EXACT(d.at(3500), 0.2 + (0.08 - 0.2) * (2500.0 / 5000.0));
    QCOMPARE(delayCurveText(d), QStringLiteral("1000:0.2,6000:0.08"));
    // The points must come in rising RPM order, and the message quotes the point that breaks it.
    QVERIFY(!parseDelayCurve(QStringLiteral("1000:0.2,900:0.1"), &d, &error));
    QCOMPARE(error, QStringLiteral("the delay curve's RPM do not increase at \"900:0.1\""));
    QVERIFY(!parseDelayCurve(QStringLiteral("1000"), &d, &error));
    QCOMPARE(error, QStringLiteral("the delay point \"1000\" is not RPM:SECONDS"));
}

void TestFuelCorrection::eachDefaultRuleRemovesTheRowMeantForIt_data()
{
    // The rule travels as an int because it also serves as the index into both the rules and their
    // counts.
    QTest::addColumn<int>("rule");
    QTest::addColumn<qsizetype>("removed");
    QTest::addColumn<qsizetype>("usedWithout");
    // The first row counts twice: it has no row before it to give a throttle rate, and it
    // starts the engine.
    QTest::newRow("engine warm") << int(CorrectionRule::EngineWarm) << qsizetype(1) << qsizetype(3);
    QTest::newRow("steady throttle")
        << int(CorrectionRule::SteadyThrottle) << qsizetype(2) << qsizetype(3);
    QTest::newRow("engine running")
        << int(CorrectionRule::EngineRunning) << qsizetype(1) << qsizetype(3);
    QTest::newRow("fuel on") << int(CorrectionRule::FuelOn) << qsizetype(1) << qsizetype(3);
    QTest::newRow("sensor alive") << int(CorrectionRule::SensorAlive) << qsizetype(1)
                                  << qsizetype(3);
    QTest::newRow("after start") << int(CorrectionRule::AfterStart) << qsizetype(2) << qsizetype(3);
}

void TestFuelCorrection::eachDefaultRuleRemovesTheRowMeantForIt()
{
    QFETCH(int, rule);
    QFETCH(qsizetype, removed);
    QFETCH(qsizetype, usedWithout);
    LogTable log;
    addRows(log, {"LogTime", "RPM", "Pressure", "FR1", "TPS", "InjMS", "WTemp"},
            {{0.0, 800, 50, 14.7, 10, 2, 80},      // first row, start
             {10.0, 2000, 50, 14.7, 10, 2, 80},    // within 30 s of the start
             {100.0, 2000, 50, 14.7, 10, 2, 80},   // good
             {101.0, 2000, 50, 14.7, 10, 2, 60},   // cold
             {102.0, 2000, 50, 14.7, 40, 2, 80},   // throttle 30 %/s
             {103.0, 400, 50, 14.7, 40, 2, 80},    // stalling
             {104.0, 2000, 50, 14.7, 40, 0, 80},   // overrun cut
             {105.0, 2000, 50, 8.5, 40, 2, 80},    // sensor reads nonsense
             {106.0, 2000, 50, 14.7, 40, 2, 80}}); // good
    // Built by hand, since this case needs the default rules switched on. The RPM axis starts at 0
    // so that the rows at 800 and 400 RPM are inside the grid and can be removed only by a rule.
    CorrectionSetup s;
    s.x = QStringLiteral("RPM");
    s.y = QStringLiteral("Pressure");
    s.xAxis = {0, 1000, 2000, 3000};
    s.yAxis = {0, 100};
    const CorrectionResult all = correct(log, s);
    QCOMPARE(all.counts.used, 2);
    // A row is counted under every rule it breaks but filtered once: the counts per rule add up to
    // 8, for 7 rows. The dip to 400 RPM at 103 s does not begin a new start, or the last row would
    // fall within its 30 s.
    QCOMPARE(all.counts.filtered, 7);
    QCOMPARE(all.counts.byRule[std::size_t(rule)], removed);
    s.rules[std::size_t(rule)].enabled = false;
    const CorrectionResult without = correct(log, s);
    // Switching off one rule frees one row, giving 3 in each table row. The first row stays out
    // even without the throttle rule or the start rule, because the other of the two still removes
    // it.
    QCOMPARE(without.counts.used, usedWithout);
    QCOMPARE(without.counts.byRule[std::size_t(rule)], 0);
    QCOMPARE(ruleFromName(ruleName(CorrectionRule(rule))), CorrectionRule(rule));
}

void TestFuelCorrection::aFormulaFiltersOnTopOfTheRules()
{
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1", "TPS"},
            {{2000, 50, 14.7, 5}, {2000, 50, 14.7, 50}, {2000, 50, 14.7, 60}});
    CorrectionSetup s = bareSetup();
    // Rows for which the formula is false are removed and counted apart from the rules: 5 fails,
    // 50 and 60 pass.
    s.filter = QStringLiteral("TPS > 20");
    const CorrectionResult r = correct(log, s);
    QCOMPARE(r.counts.byFormula, 1);
    QCOMPARE(r.counts.used, 2);
    s.filter = QStringLiteral("TPS >");
    const LogColumns columns(log);
    CorrectionResult bad;
    QString error;
    // A formula that cannot be parsed fails the whole computation instead of being ignored, and
    // the prefix says which setting is to blame.
    QVERIFY(!computeCorrection({&columns}, s, &bad, &error));
    QVERIFY(error.startsWith(QStringLiteral("filter: ")));
}

void TestFuelCorrection::theConfidenceFollowsHitsWeightAndSpread_data()
{
    QTest::addColumn<std::vector<double>>("afr");
    // Confidence can be a column type because it is declared as a metatype at the top.
    QTest::addColumn<Confidence>("confidence");
    QTest::addColumn<double>("median");
    QTest::addColumn<double>("mad");
    QTest::newRow("twenty steady rows are high")
        << std::vector<double>(20, 11.0) << Confidence::High << 11.0 / 10 << 0.0;
    QTest::newRow("nineteen steady rows are medium")
        << std::vector<double>(19, 11.0) << Confidence::Medium << 11.0 / 10 << 0.0;
    QTest::newRow("four rows are too few")
        << std::vector<double>(4, 11.0) << Confidence::None << 11.0 / 10 << 0.0;
    QTest::newRow("a spread over five percent is low")
        << std::vector<double>{10, 11, 12, 13, 14} << Confidence::Low << 12.0 / 10
        << std::max(12.0 / 10 - 11.0 / 10, 13.0 / 10 - 12.0 / 10);
    // 20 rows, one in four off by 10 %: the median ignores them, the deviation stays 0.
    std::vector<double> some(15, 10.0);
    some.insert(some.end(), 5, 11.0);
    QTest::newRow("a few outliers keep it high") << some << Confidence::High << 1.0 << 0.0;
}

void TestFuelCorrection::theConfidenceFollowsHitsWeightAndSpread()
{
    QFETCH(std::vector<double>, afr);
    QFETCH(Confidence, confidence);
    QFETCH(double, median);
    QFETCH(double, mad);
    LogTable log;
    std::vector<std::vector<Cell>> rows;
    // All rows lie on the breakpoint 2000 / 50, so the weight of the cell equals its number of
    // hits.
    for (double a : afr)
        rows.push_back({2000, 50, a});
    addRows(log, {"RPM", "Pressure", "FR1"}, rows);
    CorrectionSetup s = bareSetup();
    s.targetAfr = 10;
    // The cell is copied because the result that holds it is destroyed at the end of this
    // statement.
    const CorrectionCell c = correct(log, s).cell(1, 1);
    QCOMPARE(c.confidence, confidence);
    TQ_COMPARE_EXACT(c.median, median);
    TQ_COMPARE_EXACT(c.mad, mad);
    // Low confidence still yields a change; only None withholds it.
    QCOMPARE(std::isnan(c.change), confidence == Confidence::None);
}

void TestFuelCorrection::theMedianOfAnEvenCountIsTheMeanOfTheMiddleTwo()
{
    LogTable log;
    // The first four rows are out of order on purpose: the median has to sort them to find 11 and
    // 12 in the middle.
    addRows(log, {"RPM", "Pressure", "FR1"},
            {{2000, 50, 13.0},
             {2000, 50, 10.0},
             {2000, 50, 12.0},
             {2000, 50, 11.0},
             // five rows a quarter of the way from 1000 to 2000: weight 3.75 and 1.25
             {1250, 0, 10.0},
             {1250, 0, 10.0},
             {1250, 0, 10.0},
             {1250, 0, 10.0},
             {1250, 0, 10.0}});
    CorrectionSetup s = bareSetup();
    s.targetAfr = 10;
    // Lets the four rows of cell (1, 1) suffice, while the minimum weight stays at its default to
    // decide between the two cells below.
    s.minHits = 4;
    const CorrectionResult r = correct(log, s);
    TQ_COMPARE_EXACT(r.cell(1, 1).median, (11.0 / 10 + 12.0 / 10) / 2);
    TQ_COMPARE_EXACT(r.cell(0, 0).weight, 3.75);
    QCOMPARE(r.cell(0, 0).confidence, Confidence::Medium);
    TQ_COMPARE_EXACT(r.cell(1, 0).weight, 1.25);
    QCOMPARE(r.cell(1, 0).hits, 5);
    QCOMPARE(r.cell(1, 0).confidence, Confidence::None); // under the minimum weight
}

void TestFuelCorrection::twoLogsEqualOneLogHoldingBoth()
{
    quint32 seed = 777;
    const auto next = [&](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
    };
    std::vector<std::vector<Cell>> first, second;
    for (int i = 0; i < 300; ++i) {
        // The ranges go beyond the grid and beyond what the rules accept, so the rules and the
        // outside count all get work. TPS jumps by 5 every seventh row, which at 0.1 s per row is
        // 50 %/s.
        std::vector<Cell> row{i * 0.1,     double(int(next(400, 3500))), next(-5, 105),
                              next(8, 21), 10.0 + (i % 7 == 0 ? 5 : 0),  next(-1, 4),
                              next(60, 95)};
        if (i == 140)
            row[6] = 50.0; // cold: a row the second run's lack of a row before it cannot tell
        (i < 140 ? first : second).push_back(row);
    }
    const QStringList fields{"LogTime", "RPM", "Pressure", "FR1", "TPS", "InjMS", "WTemp"};
    LogTable a, b, both;
    addRows(a, fields, first);
    addRows(b, fields, second);
    // The second call appends, so this log holds the same 300 rows in the same order as the two
    // logs together.
    addRows(both, fields, first);
    addRows(both, fields, second);
    CorrectionSetup s;
    s.x = QStringLiteral("RPM");
    s.y = QStringLiteral("Pressure");
    s.xAxis = {500, 1500, 2500, 3500};
    s.yAxis = {0, 50, 100};
    s.minHits = 2;
    s.rules[std::size_t(CorrectionRule::AfterStart)].enabled = false; // a run has one start
    const LogColumns ca(a), cb(b), cboth(both);
    CorrectionResult two, one;
    QString error;
    CorrectionSamples samples;
    // A median cannot be derived from the medians of two logs, so the samples of both must be
    // pooled before the cells are evaluated.
    QVERIFY(computeCorrection({&ca, &cb}, s, &two, &error, &samples));
    QVERIFY(computeCorrection({&cboth}, s, &one, &error));
    QCOMPARE(samples.logs.size(), std::size_t(2));
    QCOMPARE(samples.logs[0].rows, 140);
    QCOMPARE(samples.logs[1].rows, 160);
    // Without this, two results that rejected nearly everything would agree and prove little.
    QVERIFY(two.counts.used > 50);
    QCOMPARE(two.counts.rows, one.counts.rows);
    QCOMPARE(two.counts.used, one.counts.used);
    QCOMPARE(two.counts.outside, one.counts.outside);
    QCOMPARE(two.counts.nulls, one.counts.nulls);
    QCOMPARE(two.counts.filtered, one.counts.filtered);
    for (std::size_t c = 0; c < one.cells.size(); ++c) {
        QCOMPARE(two.cells[c].hits, one.cells[c].hits);
        // The match must be exact. Adding up subtotals per log could round differently from one
        // sum over all rows.
        TQ_COMPARE_EXACT(two.cells[c].weight, one.cells[c].weight);
        TQ_COMPARE_EXACT(two.cells[c].mean, one.cells[c].mean);
        TQ_COMPARE_EXACT(two.cells[c].median, one.cells[c].median);
        TQ_COMPARE_EXACT(two.cells[c].mad, one.cells[c].mad);
        TQ_COMPARE_EXACT(two.cells[c].change, one.cells[c].change);
    }
}

void TestFuelCorrection::aTargetTableIsLookedUpAtTheRowsOwnPoint()
{
    FuelMap target;
    target.x = {1000, 3000};
    target.y = {0, 100};
    target.values = {14.0, 13.0, 12.0, 11.0};
    // The point is equally far from the four corners, so it takes their mean: (14 + 13 + 12 + 11)
    // / 4 = 12.5.
    TQ_COMPARE_EXACT(target.lookup(2000, 50), 12.5);
    TQ_COMPARE_EXACT(target.lookup(500, -20), 14.0); // held flat
    TQ_COMPARE_EXACT(target.lookup(9000, 500), 11.0);
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1"}, {{2000, 50, 13.75}});
    CorrectionSetup s = bareSetup();
    s.targetTable = target;
    s.minHits = 1;
    s.minWeight = 0;
    // 13.75 / 12.5 = 1.1. The table replaces the single target, which would have given about 0.94.
    TQ_COMPARE_EXACT(correct(log, s).cell(1, 1).mean, 1.1);
}

void TestFuelCorrection::theMeanOfBothSensorsUsesTheOnePresent()
{
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1", "FR2"},
            {{2000, 50, 12.0, 14.0}, {2000, 50, null, 16.0}, {2000, 50, null, null}});
    CorrectionSetup s = bareSetup();
    s.measured = QStringLiteral("mean");
    s.targetAfr = 10;
    const CorrectionResult r = correct(log, s);
    QCOMPARE(r.counts.nulls, 1);
    // The first row averages to 13, the second uses its one reading of 16, and the third has
    // neither and counts as null.
    TQ_COMPARE_EXACT(r.cell(1, 1).median, (13.0 / 10 + 16.0 / 10) / 2);
}

void TestFuelCorrection::aMissingChannelIsNamed()
{
    LogTable log;
    addRows(log, {"RPM"}, {{1000}});
    CorrectionSetup s = bareSetup();
    s.y = QStringLiteral("Boost");
    const LogColumns columns(log);
    CorrectionResult r;
    QString error;
    QVERIFY(!computeCorrection({&columns}, s, &r, &error));
    QCOMPARE(error, QStringLiteral("Y: unknown channel \"Boost\""));
}

void TestFuelCorrection::eachRowTakesTheDelayOfItsOwnSpeed()
{
    // 1000 RPM waits 1 s, 3000 RPM 0.5 s (the curve: 1000:1, 3000:0.5).
    LogTable log;
    addRows(log, {"LogTime", "RPM", "Pressure", "FR1"},
            {{0.0, 1000, 0, 10.0},
             {1.0, 1000, 0, 11.0},
             {2.0, 3000, 100, 12.0},
             {3.0, 3000, 100, 14.0},
             {4.0, 3000, 100, 16.0}});
    CorrectionSetup s = bareSetup();
    s.targetAfr = 10;
    s.minHits = 1;
    s.minWeight = 0;
    QString error;
    QVERIFY(parseDelayCurve(QStringLiteral("1000:1,3000:0.5"), &s.delay, &error));
    const CorrectionResult r = correct(log, s);
    QCOMPARE(r.counts.pastEnd, 1); // 4.5 s
    // Rows 0 and 1 read 11 and 12 (1 s on); rows 2 and 3 read 13 and 15 (0.5 s on).
    TQ_COMPARE_EXACT(r.cell(0, 0).median, (11.0 / 10 + 12.0 / 10) / 2);
    // The row's own speed sets the delay, and the reading goes to its own cell. The row at 1.0 s,
    // 1000 RPM, reads 12.0 from a row at 3000 RPM but is credited to cell (0, 0).
    TQ_COMPARE_EXACT(r.cell(2, 2).median, (13.0 / 10 + 15.0 / 10) / 2);
}

namespace {

// A log whose FR1 is shown as lambda of 14.7, as the window's display source gives it.
class LambdaSource : public LogColumns {
public:
    using LogColumns::LogColumns;
    double shownFactor(int channel) const override
    {
        // The factor turns a stored value into the shown one: 14.7 becomes 1. Other channels are
        // shown as stored.
        return channel == LogTable::FR1 ? 1 / 14.7 : 1.0;
    }
    void read(int channel, qsizetype first, qsizetype count, double *out) const override
    {
        // The base class fills the buffer first, then the values are scaled in place. For any
        // other channel the loop below stops before its first step.
        LogColumns::read(channel, first, count, out);
        for (qsizetype i = 0; channel == LogTable::FR1 && i < count; ++i)
            out[i] *= shownFactor(channel);
    }
};

} // namespace

void TestFuelCorrection::aRatioShownAsLambdaIsReadAsAfr()
{
    LogTable log;
    addRows(log, {"RPM", "Pressure", "FR1"}, {{2000, 50, 16.17}});
    CorrectionSetup s = bareSetup();
    s.minHits = 1;
    s.minWeight = 0;
    const LambdaSource lambda(log);
    CorrectionResult r;
    QString error;
    // The source delivers 1.1 for the stored 16.17. The computation has to undo the shown factor
    // before dividing by the target, or the mean would be about 0.075.
    QVERIFY(computeCorrection({&lambda}, s, &r, &error));
    QVERIFY(std::abs(r.cell(1, 1).mean - 1.1) < 1e-12); // not 1.1 / 14.7
}

void TestFuelCorrection::aPercentTableOfAnotherSetupIsEmpty()
{
    CorrectionSetup s = bareSetup();
    // The empty result has no cells to match the 3 x 3 grid. The table takes its size from the
    // setup and is filled with NaN, without reading cells that do not exist.
    const FuelMap m = percentMap(CorrectionResult{}, s);
    QCOMPARE(m.values.size(), std::size_t(9));
    for (double v : m.values)
        QVERIFY(std::isnan(v));
}

// Runs the cases with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFuelCorrection)
#include "tst_FuelCorrection.moc"
