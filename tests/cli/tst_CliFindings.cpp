// SPDX-License-Identifier: GPL-3.0-or-later
// tarnquillo-cli check, pulls and delay on a log downloaded from the virtual ECU: its lean
// moment under load, its pulls and its lagging wideband, as literal text.
#include "CliRun.h"
#include "ecusim/EcuProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = tq::testing::CliRun;

Run cli(const QStringList &args)
{
    return tq::testing::runCli(args);
}

// The whole stdout of check, compared as one text: a tab after the severity, a newline at the end,
// so a second finding would fail the test too. The numbers follow from the rows at 5 a second:
// rows 324 to 328 start at record 325, 325 / 5 = 65.0 s, and span four steps of 0.2 s, 0.8 s.
const char kLean[] =
    "alarm\tLean under load: 0.8 s at 65.0 s, FR1 13.3 to 13.6, Pressure 46.0 to 62.0\n";

} // namespace

// One download serves nearly the whole class: initTestCase() runs first and leaves the log in
// m_log, and the tests only read it, so they do not depend on each other's order. Qt Test skips
// them all when initTestCase() fails. Only the last test needs a different log and downloads its
// own.
class TestCliFindings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_log;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // The ECU runs with no options, so the literal figures in the tests below belong to its
    // default log and change with it. The process ends with this function; by then the download
    // has finished, and later tests need only the file.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = path(QStringLiteral("run.tlg"));
        tq::testing::EcuProcess ecu({});
        const QString device = ecu.device();
        QVERIFY(!device.isEmpty());
        const Run r = cli({QStringLiteral("--device"), device, QStringLiteral("--yes"),
                           QStringLiteral("download"), QStringLiteral("-o"), m_log});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }

    // The one finding is an alarm, which reaches both thresholds, so both give 3. Without
    // --fail-on a finding alone leaves the exit code at 0.
    void checkTellsTheLeanMomentAndExitsByItsSeverity_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no --fail-on") << QStringList{} << 0;
        QTest::newRow("--fail-on alarm") << QStringList{"--fail-on", "alarm"} << 3;
        QTest::newRow("--fail-on warning") << QStringList{"--fail-on", "warning"} << 3;
    }
    void checkTellsTheLeanMomentAndExitsByItsSeverity()
    {
        QFETCH(QStringList, extra);
        QFETCH(int, exitCode);
        const Run r = cli(QStringList{QStringLiteral("check"), m_log} + extra);
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8(kLean));
        QCOMPARE(r.exitCode, exitCode);
    }

    // Two rules meet here. Revving names no severity and comes out as a warning, below the alarm
    // threshold, so it does not cause exit code 3; the code is 1 because Broken could not be
    // evaluated. The good check is still run and printed. The lean moment in the same log is
    // absent from the output, since the checks given take the place of the built-in ones.
    void aWarningAloneDoesNotFailOnAlarmsAndABrokenCheckIsNamed()
    {
        QFile f(path(QStringLiteral("checks.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The second stretch found lasts exactly 1.0 s, so "seconds" is an inclusive minimum. The
        // formula of Broken lacks its right-hand side.
        f.write(R"([{"name": "Revving", "formula": "RPM > 6000", "seconds": 1},
                    {"name": "Broken", "formula": "RPM >", "severity": "alarm"}])");
        // Closing flushes the buffered text; the tool is another process and would otherwise find
        // the file empty or cut short.
        f.close();
        const Run r = cli({QStringLiteral("check"), m_log, QStringLiteral("--checks"), f.fileName(),
                           QStringLiteral("--fail-on"), QStringLiteral("alarm")});
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("warning\tRevving: 2.8 s at 44.0 s, RPM 6050.0 to 6500.0\n"
                                "warning\tRevving: 1.0 s at 113.2 s, RPM 6100.0 to 6750.0\n"));
        // Only the start is compared, so the wording of the parser's reason is free to change.
        QVERIFY2(r.err.startsWith(QLatin1String("tarnquillo-cli: check \"Broken\": ")),
                 qPrintable(r.err));
        QCOMPARE(r.exitCode, 1);
    }

    void checkJsonGivesTheStretchAndItsChannels()
    {
        const Run r = cli({QStringLiteral("--json"), QStringLiteral("check"), m_log});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        const QJsonArray findings = o[QLatin1String("findings")].toArray();
        QCOMPARE(findings.size(), 1);
        const QJsonObject f = findings[0].toObject();
        QCOMPARE(f[QLatin1String("check")].toString(), QStringLiteral("Lean under load"));
        QCOMPARE(f[QLatin1String("severity")].toString(), QStringLiteral("alarm"));
        QCOMPARE(f[QLatin1String("firstRow")].toInt(), 324); // record 325: 65.0 s at 5 a second
        // Rows count from 0 and the last one is included: (328 - 324) / 5 gives the 0.8 s of the
        // text output.
        QCOMPARE(f[QLatin1String("lastRow")].toInt(), 328);
        const QJsonArray channels = f[QLatin1String("channels")].toArray();
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels[0].toObject()[QLatin1String("name")].toString(), QStringLiteral("FR1"));
        QCOMPARE(channels[1].toObject()[QLatin1String("max")].toDouble(), 62.0);
        QCOMPARE(o[QLatin1String("errors")].toArray().size(), 0);
    }

    void pullsListsEachPullALine()
    {
        const Run r = cli({QStringLiteral("pulls"), m_log});
        QCOMPARE(r.exitCode, 0);
        // The pulls come in order of time. In the last four lines the rate is the rpm range over
        // the printed time, as in (6950 - 1700) / 2.6 s = 2019 rpm/s. The first does not follow
        // from its printed figures: 2300 / 2.6 s would be 885, not 958.
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral(
                     "Pull: 2.6 s at 17.6 s, 4450 to 6750 rpm (958 rpm/s), FR1 11.7 to 14.2, "
                     "IgnTiming 20.6 to 23.4, Pressure 47.0 to 64.0\n"
                     "Pull: 2.6 s at 63.8 s, 1700 to 6950 rpm (2019 rpm/s), FR1 11.8 to 13.6, "
                     "IgnTiming 19.6 to 25.8, Pressure -4.0 to 65.0\n"
                     "Pull: 2.0 s at 68.8 s, 4900 to 6750 rpm (925 rpm/s), FR1 11.5 to 14.4, "
                     "IgnTiming 19.0 to 20.2, Pressure 65.0 to 72.0\n"
                     "Pull: 2.8 s at 80.4 s, 3300 to 6750 rpm (1232 rpm/s), FR1 11.6 to 14.7, "
                     "IgnTiming 19.2 to 24.4, Pressure 21.0 to 69.0\n"
                     "Pull: 2.4 s at 111.4 s, 4750 to 6500 rpm (729 rpm/s), FR1 11.8 to 14.6, "
                     "IgnTiming 21.2 to 22.4, Pressure 55.0 to 60.0\n"));
        // With the TPS threshold at 101 no row of the log qualifies, which must give an empty
        // list.
        const Run low = cli({QStringLiteral("--json"), QStringLiteral("pulls"), m_log,
                             QStringLiteral("--tps"), QStringLiteral("101")});
        QCOMPARE(QJsonDocument::fromJson(low.out).object()[QLatin1String("pulls")].toArray().size(),
                 0);
    }

    // The virtual ECU's wideband lags 0.1 s and 0.15 s: 0.25 s to 63 %, read at 5 rows/s.
    void delayFindsTheVirtualEcusLag()
    {
        const Run r = cli({QStringLiteral("delay"), m_log});
        QCOMPARE(r.exitCode, 0);
        // All six steps fall in the middle band, so its figures equal the overall ones, and a band
        // without steps prints a dash instead of a zero. The last line carries three decimals
        // because it is meant to be passed on as an option.
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("Sensor delay: delay 0.28 s, dead time 0.00 s, 6 step(s)\n"
                                "under 2500 rpm: delay -, dead time -, 0 step(s)\n"
                                "2500 to 4500 rpm: delay 0.28 s, dead time 0.00 s, 6 "
                                "step(s)\n"
                                "over 4500 rpm: delay -, dead time -, 0 step(s)\n"
                                "Rejected steps: none\n"
                                "For the fuel correction: --delay 0.278\n"));
        // The last line is what the fuel correction takes.
        const Run c =
            cli({QStringLiteral("correct"), m_log, QStringLiteral("--x"), QStringLiteral("RPM"),
                 QStringLiteral("--y"), QStringLiteral("Pressure"), QStringLiteral("--xaxis"),
                 QStringLiteral("1000:7000:1000"), QStringLiteral("--yaxis"),
                 QStringLiteral("-60:60:20"), QStringLiteral("--delay"), QStringLiteral("0.278")});
        QVERIFY2(c.exitCode == 0, qPrintable(c.err));
        // Each row is matched with a reading 0.278 s later, and the final rows of the log have
        // none that late; the tool has to say so.
        QVERIFY(c.err.contains(QLatin1String("delayed past the last row")));
        const Run j = cli({QStringLiteral("--json"), QStringLiteral("delay"), m_log});
        const QJsonObject o = QJsonDocument::fromJson(j.out).object();
        QCOMPARE(o[QLatin1String("steps")].toInt(), 6);
        // The tolerance is one row interval, 1 / 5 s; the 0.278 s found is 0.028 s off.
        QVERIFY(std::abs(o[QLatin1String("delay")].toDouble() - 0.25) <= 0.2);
        // No steps under 2500 rpm gives null, because 0 is a valid delay, as the next test shows.
        QVERIFY(o[QLatin1String("bands")].toArray()[0].toObject()[QLatin1String("delay")].isNull());
        QCOMPARE(o[QLatin1String("rejected")].toObject()[QLatin1String("wrongWay")].toInt(), 0);
        QCOMPARE(o[QLatin1String("correctionDelay")].toDouble(),
                 o[QLatin1String("delay")].toDouble());
    }

    void aLogWithoutLagHasNoDelay()
    {
        tq::testing::EcuProcess ecu({QStringLiteral("--lambda-dead-time"), QStringLiteral("0"),
                                     QStringLiteral("--lambda-lag"), QStringLiteral("0")});
        const QString log = path(QStringLiteral("nolag.tlg"));
        const Run d = cli({QStringLiteral("--device"), ecu.device(), QStringLiteral("--yes"),
                           QStringLiteral("download"), QStringLiteral("-o"), log});
        QVERIFY2(d.exitCode == 0, qPrintable(d.err));
        const Run j = cli({QStringLiteral("--json"), QStringLiteral("delay"), log});
        const QJsonObject o = QJsonDocument::fromJson(j.out).object();
        // The reading moves with the step row itself: no delay, and no dead time.
        QCOMPARE(o[QLatin1String("steps")].toInt(), 5);
        QCOMPARE(o[QLatin1String("delay")].toDouble(), 0.0);
        QCOMPARE(o[QLatin1String("deadTime")].toDouble(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestCliFindings)
#include "tst_CliFindings.moc"
