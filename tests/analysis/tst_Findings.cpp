// SPDX-License-Identifier: GPL-3.0-or-later
// Health checks, full-throttle pulls and the wideband's delay, on hand-made logs.
#include "../common/ExactDouble.h"
#include "AnalysisLog.h"
#include "analysis/DelayMeasurement.h"
#include "analysis/HealthChecks.h"
#include "analysis/Pulls.h"

#include <QTest>

#include <cmath>

using namespace tq;
using namespace tq::test;

namespace {

// A log at 10 rows/s with LogTime k / 10 (k from 0) and the named fields.
void logOf(LogTable &t, const QStringList &fields, const std::vector<std::vector<Cell>> &rows)
{
    // Each row must have one cell for each name in fields, in the same order, because addRows
    // reads the cells by the position of the name. The two columns put in front here have to match
    // the two values put in front of every row below.
    QStringList all{QStringLiteral("RecordNumber"), QStringLiteral("LogTime")};
    all += fields;
    std::vector<std::vector<Cell>> full;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::vector<Cell> row{double(k), double(k) / 10.0};
        row.insert(row.end(), rows[k].begin(), rows[k].end());
        full.push_back(row);
    }
    addRows(t, all, full);
}

// The findings as their display lines, in the report's own order, so that one comparison covers
// times, channels, values and order.
QStringList texts(const CheckReport &r)
{
    QStringList out;
    for (const Finding &f : r.findings)
        out << findingText(f);
    return out;
}

} // namespace

class TestFindings : public QObject {
    Q_OBJECT

private slots:
    // A stretch lasts from the time of its first row to that of its last, not for its number of
    // rows: rows 6 to 9 are four rows but 0.9 - 0.6 = 0.3 s. That just meets the minimum, so the
    // limit is inclusive.
    void aStretchCountsFromItsFirstRowsTimeToItsLasts()
    {
        // FR1 lean under load: rows 1-3 (0.2 s, too short), rows 6-9 (0.3 s, just long
        // enough), rows 12-16 broken by a null Pressure at row 14.
        const Cell lean = 13.8, rich = 12.0;
        std::vector<std::vector<Cell>> rows(18, {rich, 40.0});
        for (int r : {1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15, 16})
            rows[std::size_t(r)][0] = lean;
        rows[8] = {14.4, 45.0};
        // A null makes the condition fail for its row. Without it rows 12 to 16 would last 0.4 s
        // and be reported; split in two, they leave stretches of 0.1 s each.
        rows[14][1] = null;
        LogTable log;
        logOf(log, {QStringLiteral("FR1"), QStringLiteral("Pressure")}, rows);
        const LogColumns source(log);
        const QList<HealthCheck> checks{{QStringLiteral("Lean under load"),
                                         QStringLiteral("FR1 > 13.2 && Pressure > 20"), 0.3,
                                         Severity::Alarm}};
        const CheckReport report = runHealthChecks(source, checks);
        QCOMPARE(texts(report),
                 QStringList{QStringLiteral("Lean under load: 0.3 s at 0.6 s, FR1 13.8 to 14.4, "
                                            "Pressure 40.0 to 45.0")});
        // The row range includes both ends. The channels are those the formula names, each with
        // its statistics over these rows alone.
        const Finding &f = report.findings[0];
        QCOMPARE(f.rows.first, qsizetype(6));
        QCOMPARE(f.rows.last, qsizetype(9));
        QCOMPARE(f.severity, Severity::Alarm);
        QCOMPARE(f.channels.size(), std::size_t(2));
        // (13.8 * 3 + 14.4) / 4, computed apart.
        QCOMPARE(f.channels[0].mean, (13.8 + 13.8 + 13.8 + 14.4) / 4.0);
    }

    // Low battery is listed last but starts at row 0, before the revving that starts at row 2, so
    // sorting by time has to reverse the order of the list. The formula that does not compile
    // becomes an error entry, and the checks around it still run.
    void twoChecksAtOnceComeOutInTimeOrderAndABadFormulaStopsOnlyItself()
    {
        std::vector<std::vector<Cell>> rows(12, {14.0, 800.0});
        for (int r = 2; r <= 8; ++r)
            rows[std::size_t(r)][1] = 4000.0; // revving
        for (int r = 0; r <= 9; ++r)
            rows[std::size_t(r)][0] = 11.0; // low battery from the start
        LogTable log;
        logOf(log, {QStringLiteral("BatVolts"), QStringLiteral("RPM")}, rows);
        const LogColumns source(log);
        const QList<HealthCheck> checks{
            {QStringLiteral("Revving"), QStringLiteral("RPM > 3000"), 0.5, Severity::Warning},
            {QStringLiteral("Broken"), QStringLiteral("RPM > > 3"), 0.0, Severity::Alarm},
            {QStringLiteral("Battery low"), QStringLiteral("BatVolts < 12"), 0.9,
             Severity::Warning},
        };
        const CheckReport report = runHealthChecks(source, checks);
        QCOMPARE(texts(report),
                 (QStringList{QStringLiteral("Battery low: 0.9 s at 0.0 s, BatVolts 11.0"),
                              QStringLiteral("Revving: 0.6 s at 0.2 s, RPM 4000.0")}));
        QCOMPARE(report.errors.size(), std::size_t(1));
        QCOMPARE(report.errors[0].checkName, QStringLiteral("Broken"));
        // The error must say where in the formula it lies and which token caused it, so that a
        // message can point at the place.
        QVERIFY(report.errors[0].error.position >= 0);
        QVERIFY(!report.errors[0].error.token.isEmpty());
    }

    // A log long enough that the checks run side by side on threads: every finding of both
    // checks, in time order, as the rows were laid out.
    void aLongLogGivesEveryFindingOfEveryCheckInTimeOrder()
    {
        // At 10 rows/s these are 15,000 s of log. Fields that are not filled stay null, so starter
        // checks that read them, such as the one on WTemp, yield neither findings nor errors.
        constexpr int kRows = 150'000;
        std::vector<std::vector<Cell>> rows(std::size_t(kRows), {12.0, 40.0, 14.0, 3000.0});
        for (int k = 0; k < kRows; k += 10'000)
            for (int r = k + 100; r <= k + 104; ++r)
                rows[std::size_t(r)][0] = 13.8; // 0.4 s lean under load
        for (int k = 0; k < kRows; k += 30'000)
            for (int r = k + 5000; r <= k + 5024; ++r)
                rows[std::size_t(r)][2] = 11.5; // 2.4 s of a low battery
        LogTable log;
        logOf(log,
              {QStringLiteral("FR1"), QStringLiteral("Pressure"), QStringLiteral("BatVolts"),
               QStringLiteral("RPM")},
              rows);
        const CheckReport report = runHealthChecks(LogColumns(log), starterHealthChecks());
        QVERIFY(report.errors.empty());
        // Built in time order from the start: within each block of 10,000 rows the lean stretch at
        // k + 100 comes before the low battery at k + 5000. There are 15 lean stretches and 5 of
        // low battery, so 20 findings in all, however the threads finish.
        std::vector<std::pair<QString, qsizetype>> expected; // check, first row
        for (int k = 0; k < kRows; k += 10'000) {
            expected.emplace_back(QStringLiteral("Lean under load"), k + 100);
            if (k % 30'000 == 0)
                expected.emplace_back(QStringLiteral("Battery low while running"), k + 5000);
        }
        QCOMPARE(report.findings.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(report.findings[i].checkName, expected[i].first);
            QCOMPARE(report.findings[i].rows.first, expected[i].second);
        }
    }

    // The three formulas state one temperature: 105 * 9 / 5 + 32 = 221 and 105 + 273.15 = 378.15.
    // The number in the formula has to change with the unit because the formula compares the
    // logged value as it stands.
    void theEngineTemperatureLimitFollowsTheTemperatureUnit_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("formula");
        QTest::newRow("Celsius") << 0 << "WTemp > 105";
        QTest::newRow("Fahrenheit") << 1 << "WTemp > 221";
        QTest::newRow("Kelvin") << 2 << "WTemp > 378.15";
    }
    void theEngineTemperatureLimitFollowsTheTemperatureUnit()
    {
        QFETCH(int, unit);
        QFETCH(QString, formula);
        const QList<HealthCheck> checks = starterHealthChecks(unit);
        QCOMPARE(checks.size(), 6);
        // The check is picked by its place in the list, so a change to the order or number of the
        // starter checks must be followed here.
        QCOMPARE(checks[3].name, QStringLiteral("Engine hot"));
        QCOMPARE(checks[3].formula, formula);
        // Every starter formula compiles against a log's own fields.
        const LogTable log;
        // The log has no rows; compiling only needs the names of its fields.
        const LogColumns source(log);
        for (const HealthCheck &c : checks) {
            Expression e;
            ExpressionError error;
            QVERIFY2(e.compile(c.formula, source, &error), qPrintable(error.message));
        }
    }

    void checksSurviveTheirFileFormAndABadFileSaysWhere()
    {
        const QList<HealthCheck> checks = starterHealthChecks();
        QList<HealthCheck> back;
        QString error;
        // This also fills the list with known checks, so the failed parses below can show that
        // they leave it unchanged. Checks are numbered from 1 in the messages.
        QVERIFY(parseHealthChecks(healthChecksToJson(checks), &back, &error));
        QCOMPARE(back, checks);
        QVERIFY(!parseHealthChecks(R"([{"name":"a","formula":"RPM>1","severity":"fatal"}])", &back,
                                   &error));
        QCOMPARE(error, QStringLiteral("check 1: \"severity\" must be \"warning\" or \"alarm\""));
        QCOMPARE(back, checks); // unchanged
        QVERIFY(
            !parseHealthChecks(R"([{"name":"a","formula":"RPM>1","seconds":-1}])", &back, &error));
        QVERIFY(error.contains(QLatin1String("\"seconds\"")));
    }

    // The first pull covers rows 5 to 24: 1.9 s, from 3000 rpm to 3000 + 19 * 100 = 4900, so 1900
    // / 1.9 = 1000 rpm/s. The second lasts as long but gains only 950 rpm, and the third lasts 1.4
    // s.
    void aPullMustLastAndRev_data()
    {
        QTest::addColumn<int>("rows");     // rows at full throttle
        QTest::addColumn<double>("climb"); // rpm a row
        QTest::addColumn<QString>("text");
        QTest::newRow("a rising pull") << 20 << 100.0
                                       << "Pull: 1.9 s at 0.5 s, 3000 to 4900 rpm (1000 rpm/s), "
                                          "FR1 12.0";
        QTest::newRow("too little rise") << 20 << 50.0 << "";
        QTest::newRow("too short") << 15 << 100.0 << "";
    }
    void aPullMustLastAndRev()
    {
        QFETCH(int, rows);
        QFETCH(double, climb);
        QFETCH(QString, text);
        std::vector<std::vector<Cell>> log;
        for (int r = 0; r < 5; ++r)
            log.push_back({20.0, 3000.0, 14.7});
        // One row has a throttle of exactly 90 among rows at 95. It must still count as full
        // throttle; otherwise the pull would split there and start later than 0.5 s.
        for (int r = 0; r < rows; ++r)
            log.push_back({r == 3 ? 89.0 + 1.0 : 95.0, 3000.0 + climb * r, 12.0});
        log.push_back({0.0, 3000.0, 16.0});
        LogTable t;
        logOf(t, {QStringLiteral("TPS"), QStringLiteral("RPM"), QStringLiteral("FR1")}, log);
        const std::vector<Pull> pulls = findPulls(LogColumns(t));
        QStringList got;
        for (const Pull &p : pulls)
            got << pullText(p);
        QCOMPARE(got.join(u'\n'), text);
    }

    void aNullThrottleBreaksAPull()
    {
        std::vector<std::vector<Cell>> log;
        // Throttle is full in every row but 10. The ten rows before it last 0.9 s and are too
        // short for a pull, so only rows 11 to 29 are left, with 3000 + 11 * 100 = 4100 rpm at the
        // start and 5900 at the end. The cast to Cell gives both sides of the conditional a common
        // type.
        for (int r = 0; r < 30; ++r)
            log.push_back({r == 10 ? null : Cell(100.0), 3000.0 + 100.0 * r});
        LogTable t;
        logOf(t, {QStringLiteral("TPS"), QStringLiteral("RPM")}, log);
        const std::vector<Pull> pulls = findPulls(LogColumns(t));
        QCOMPARE(pulls.size(), std::size_t(1));
        QCOMPARE(pulls[0].rows.first, qsizetype(11));
        QCOMPARE(pulls[0].rpmStart, 4100.0);
        QCOMPARE(pulls[0].rpmPeak, 5900.0);
    }

    // A first-order sensor behind a dead time, sampled at 10 rows/s: each fuel step makes the
    // mixture step at once, and FR1 follows it. The delay to 63 % of a first-order response is
    // the dead time plus the time constant.
    void theDelayOfAKnownFirstOrderSensorIsFoundWithinARow_data()
    {
        QTest::addColumn<double>("dead");
        QTest::addColumn<double>("tau");
        QTest::newRow("0.1 s + 0.15 s") << 0.1 << 0.15;
        QTest::newRow("0.2 s + 0.3 s") << 0.2 << 0.3;
        QTest::newRow("no dead time") << 0.0 << 0.2;
    }
    void theDelayOfAKnownFirstOrderSensorIsFoundWithinARow()
    {
        QFETCH(double, dead);
        QFETCH(double, tau);
        const double dt = 0.1;
        std::vector<std::vector<Cell>> rows;
        // Steps every 2 s between 3 ms (14.7) and 4.5 ms (13.0), at 3000 rpm.
        for (int k = 0; k < 200; ++k) {
            // The mixture changes every 20 rows, at rows 20, 40 and so on up to 180, which makes
            // the nine steps expected below.
            const auto richAt = [](int row) { return (row / 20) % 2 == 1; };
            const double inj = richAt(k) ? 4.5 : 3.0;
            // The sensor at t = k dt reads the mixture of t - dead through the lag, exactly:
            // the input is constant over each row interval.
            double y = 14.7;
            const double t = k * dt - dead;
            // Replays the lag from the start of the log for each row, one interval at a time,
            // moving y toward that interval's mixture by the exact exponential; the last interval
            // is cut off at t. With 0.1 s dead and tau 0.15 s, row 22 is 0.1 s into the first step
            // and reads 13 + 1.7 * exp(-0.1 / 0.15), about 13.87. While t is still negative, the
            // loop does not run and y stays at 14.7.
            for (int j = 0; j * dt <= t; ++j) {
                const double u = richAt(j) ? 13.0 : 14.7;
                const double span = std::min(dt, t - j * dt);
                y = u + (y - u) * std::exp(-span / tau);
            }
            rows.push_back({3000.0 + (k % 3) * 10.0, inj, y});
        }
        LogTable log;
        logOf(log, {QStringLiteral("RPM"), QStringLiteral("InjMS"), QStringLiteral("FR1")}, rows);
        const SensorDelayReport r = measureSensorDelay(LogColumns(log));
        QCOMPARE(r.steps.size(), std::size_t(9));
        QVERIFY(r.overall.medianDelay);
        // At 10 rows/s the delay can only be asked for to within one row, so the tolerance is dt.
        // The 63 % point is at dead + tau because 1 - exp(-1) is about 0.63.
        QVERIFY2(std::abs(*r.overall.medianDelay - (dead + tau)) <= dt,
                 qPrintable(QString::number(*r.overall.medianDelay)));
        QVERIFY(std::abs(*r.overall.medianDeadTime - dead) <= dt);
        // The speed wanders between 3000 and 3020 rpm, too little to spread the steps over several
        // bands.
        QCOMPARE(r.bands[1].steps, 9); // all at 3000 rpm
        QCOMPARE(r.bands[0].steps, 0);
        // One band with steps: the same delay at every speed, for the fuel correction.
        QVERIFY(r.delay);
        QVERIFY(r.delay->curve.empty());
        TQ_COMPARE_EXACT(r.delay->seconds, *r.overall.medianDelay);
    }

    // Fuel changes at rows 20, 40, 60 and 80, and each change must be counted under exactly one
    // reason: 2 + 1 + 1 makes four, with no step accepted.
    void stepsThatDoNotSettleOrMoveTheWrongWayAreRejectedByReason()
    {
        std::vector<std::vector<Cell>> rows;
        // 0-19 lean base; 20: more fuel, FR1 goes lean (wrong way) and settles; 40: back;
        // 60: more fuel, FR1 keeps swinging (does not settle); 80: back, FR1 flat (no move).
        for (int k = 0; k < 100; ++k) {
            const bool rich = (k / 20) % 2 == 1;
            double y = 14.7;
            if (k >= 21 && k < 40)
                y = 15.5;
            // The reading alternates between 13.8 and 12.2 from row to row, so it never holds a
            // level that a delay could be measured against.
            if (k >= 61 && k < 80)
                y = 13.0 + ((k % 2) ? 0.8 : -0.8);
            rows.push_back({2000.0, rich ? 4.0 : 3.0, y});
        }
        LogTable log;
        logOf(log, {QStringLiteral("RPM"), QStringLiteral("InjMS"), QStringLiteral("FR1")}, rows);
        const SensorDelayReport r = measureSensorDelay(LogColumns(log));
        QCOMPARE(r.rejected[std::size_t(StepRejection::WrongWay)], 2); // at 20 and back at 40
        QCOMPARE(r.rejected[std::size_t(StepRejection::NotSettled)], 1);
        QCOMPARE(r.rejected[std::size_t(StepRejection::NoResponse)], 1);
        QCOMPARE(r.steps.size(), std::size_t(0));
        // The summary of rejections is the last line of the text and names the reasons in this
        // fixed order, each with its count.
        QCOMPARE(sensorDelayText(r).last(),
                 QStringLiteral("Rejected steps: 1 did not settle, 2 moved the wrong way, 1 did "
                                "not move"));
    }
};

// No window is used, so a core application is enough to run the tests.
QTEST_GUILESS_MAIN(TestFindings)
#include "tst_Findings.moc"
