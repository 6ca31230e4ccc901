// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedLink.h"

#include "app/UnitWatch.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace tq;

namespace {
// The scripted link, counting the memory reads it is asked for.
class CountingLink : public testing::ScriptedLink {
public:
    // Every location asked for, in call order, so a test can check both how many reads were made
    // and where they went.
    QList<int> reads;
    bool readFromEcu(int location, int tries, int *value) override
    {
        // Noted before the call is passed on, so a read that goes unanswered counts too; the first
        // test's second check depends on that.
        reads << location;
        return ScriptedLink::readFromEcu(location, tries, value);
    }
};
} // namespace

class TstUnitWatch : public QObject {
    Q_OBJECT
private slots:
    // check() is called directly, so neither the timer nor an event loop takes part. Each check
    // costs one read, and its outcome shows up as exactly one of the two signals.
    void anAttachedIdleUnitIsReadOnceAndALostOneSaidSo()
    {
        CountingLink link;
        UnitWatch watch(link);
        QSignalSpy rates(&watch, &UnitWatch::rateRead);
        QSignalSpy lost(&watch, &UnitWatch::lost);
        watch.check();
        QCOMPARE(link.reads, QList<int>{4036});
        QCOMPARE(rates.size(), 1);
        QCOMPARE(rates.first().first().toInt(), 5);
        QCOMPARE(watch.lastRate(), std::optional<int>(5));
        QCOMPARE(lost.size(), 0);

        link.memory.erase(4036); // unplugged: the read goes unanswered
        watch.check();
        // The extra parentheses keep the comma inside the braces from being taken as a separator
        // of the macro's arguments.
        QCOMPARE(link.reads, (QList<int>{4036, 4036}));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(rates.size(), 1);
    }

    // Each row breaks exactly one of the three conditions for a read, so a condition that is no
    // longer looked at fails under its own name.
    void theWatchLeavesTheLinkAloneUnlessAUnitIsAttachedAndAllIsIdle_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("idle");
        QTest::newRow("no unit") << false << false << true;
        QTest::newRow("an exchange waits for its reply") << true << true << true;
        QTest::newRow("the owner is not idle") << true << false << false;
    }
    void theWatchLeavesTheLinkAloneUnlessAUnitIsAttachedAndAllIsIdle()
    {
        QFETCH(bool, attached);
        QFETCH(bool, busy);
        QFETCH(bool, idle);
        CountingLink link;
        link.attached = attached;
        link.busy = busy;
        link.memory.erase(4036); // a read would fail and say lost()
        UnitWatch watch(link);
        watch.idle = [idle] { return idle; };
        QSignalSpy lost(&watch, &UnitWatch::lost);
        watch.check();
        QVERIFY(link.reads.isEmpty());
        QCOMPARE(lost.size(), 0);
    }

    void checksRunEveryFiveSecondsWhileAUnitIsAttached()
    {
        CountingLink link;
        UnitWatch watch(link);
        QVERIFY(!watch.timer()->isActive());
        watch.setAttached(true);
        QVERIFY(watch.timer()->isActive());
        QCOMPARE(watch.timer()->interval(), 5000);
        QCOMPARE(watch.timer()->objectName(), QStringLiteral("UnitWatchTimer"));
        // A successful read fills lastRate(), which gives the detach below something to clear.
        QVERIFY(watch.readRate().has_value());
        watch.setAttached(false);
        QVERIFY(!watch.timer()->isActive());
        QCOMPARE(watch.lastRate(), std::nullopt); // a rate of a unit that is gone
        // The timer's timeout is the check.
        watch.setAttached(true);
        // With an interval of 0 the timer fires as soon as the event loop runs, which spares the
        // test the five seconds.
        watch.timer()->setInterval(0);
        // Drops the read made by readRate() above, so whatever is found next came after the timer
        // was started again.
        link.reads.clear();
        // The macro runs the event loop while it waits; without that the timer could not fire.
        QTRY_VERIFY(!link.reads.isEmpty());
        QCOMPARE(link.reads.first(), 4036);
    }

    // The rate has three cases: a number, no value (not read, so left out of the line) and 0
    // (logging off). An int alone could not tell the last two apart.
    void theReadyLineSaysWhatTheLoggerRecordsAndWhere_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<std::optional<int>>("rate");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("text");
        QTest::newRow("all channels") << 11 << std::optional<int>(5) << "/dev/ttyUSB0"
                                      << "Logger ready: 11-byte records at 5/s on /dev/ttyUSB0";
        QTest::newRow("rate not read") << 2 << std::optional<int>() << "COM3"
                                       << "Logger ready: 2-byte records on COM3";
        QTest::newRow("rate 0") << 11 << std::optional<int>(0) << "/dev/ttyS0"
                                << "Logger ready: 11-byte records, logging off (rate 0) on "
                                   "/dev/ttyS0";
        QTest::newRow("no device name") << 4 << std::optional<int>(10) << ""
                                        << "Logger ready: 4-byte records at 10/s";
    }
    void theReadyLineSaysWhatTheLoggerRecordsAndWhere()
    {
        QFETCH(int, bytes);
        QFETCH(std::optional<int>, rate);
        QFETCH(QString, device);
        QTEST(loggerReadyText(bytes, rate, device), "text");
    }
};

QTEST_MAIN(TstUnitWatch)
#include "tst_UnitWatch.moc"
