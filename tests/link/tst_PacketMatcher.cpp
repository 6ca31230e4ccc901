// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PacketMatcher.h"

#include <QTest>

using tq::PacketMatcher;
using tq::PacketMatcherGroup;

namespace {

// A group on a hand-driven clock that records what its matchers deliver, as "name:hex" for a
// packet and "name:timeout" for a time-out.
struct Bench {
    // Milliseconds. It moves only when a test sets it, so deadlines can be checked to the exact
    // millisecond without sleeping.
    qint64 now = 0;
    // The clock lambda captures this, so a Bench must stay where it was built; copied or moved,
    // its group would go on reading the old object's clock.
    PacketMatcherGroup group{[this] { return now; }};
    QStringList events;

    // Creates a matcher with both handlers recording into events. The matcher starts disabled, so
    // a test enables it itself, at the clock value it needs.
    PacketMatcher *add(const QString &name, const PacketMatcher::Settings &s)
    {
        PacketMatcher *m = group.addMatcher(s);
        // The name is captured by copy because the handler outlives this call and the caller's
        // string is often a temporary.
        m->onPacket = [this, name](const QByteArray &p) {
            events << name + u':' + QString::fromLatin1(p.toHex());
        };
        m->onTimeout = [this, name] { events << name + QStringLiteral(":timeout"); };
        return m;
    }
    // Moves the clock and then runs the time-out check, as a timer would. Tests that set now
    // directly skip that check, to see what feed, enable or flush does on its own.
    void at(qint64 ms)
    {
        now = ms;
        group.checkTimeouts();
    }
};

// Settings for a packet of fixed length. The start condition keeps its default, under which any
// byte starts a packet. One tick is 55 ms, so the default 12 ticks give a time-out of 660 ms.
PacketMatcher::Settings sized(int size, bool reArm, int ticks = 12)
{
    PacketMatcher::Settings s;
    s.packetSize = size;
    s.autoEnable = reArm;
    s.timeoutTicks = ticks;
    return s;
}

// Settings for a packet framed by a start and an end string, re-armed after delivery. Its 24 ticks
// come to 1320 ms.
PacketMatcher::Settings gauge()
{
    PacketMatcher::Settings s;
    s.start = PacketMatcher::StartCondition::String;
    s.startString = "SP1";
    s.end = PacketMatcher::EndCondition::String;
    s.endString = "EP1";
    s.autoEnable = true;
    s.timeoutTicks = 24;
    return s;
}

} // namespace

// Drives a matcher group through Bench: each test enables matchers, feeds bytes at chosen clock
// values and compares the recorded events or the next deadline. No real time passes, so the limits
// are tested at the exact millisecond.
class TestPacketMatcher : public QObject {
    Q_OBJECT
private slots:
    void sizedPacketIsDeliveredWholeHoweverTheLineSplitsIt_data()
    {
        QTest::addColumn<bool>("reArm");
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one read") << false << QList<QByteArray>{"\x01\x02"}
                                  << QStringList{"R:0102"};
        QTest::newRow("split over two reads")
            << false << QList<QByteArray>{"\x01", "\x02"} << QStringList{"R:0102"};
        QTest::newRow("third byte while nobody collects is discarded")
            << false << QList<QByteArray>{"\x01", "\x02\x03"} << QStringList{"R:0102"};
        // The third byte opens the second packet: 01 02 is delivered, 03 waits for 04, and 05 is
        // left as the start of a third packet that produces no event.
        QTest::newRow("re-armed matcher takes the next pair")
            << true << QList<QByteArray>{"\x01\x02\x03", "\x04\x05"}
            << QStringList{"R:0102", "R:0304"};
        QTest::newRow("nothing yet") << false << QList<QByteArray>{"\x01"} << QStringList{};
    }
    void sizedPacketIsDeliveredWholeHoweverTheLineSplitsIt()
    {
        QFETCH(bool, reArm);
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QStringList, expected);
        Bench b;
        b.add("R", sized(2, reArm))->enable();
        for (const QByteArray &r : reads)
            b.group.feed(r);
        QCOMPARE(b.events, expected);
    }

    void bytesBeforeAnyMatcherIsEnabledAreDiscarded()
    {
        Bench b;
        PacketMatcher *m = b.add("R", sized(2, false));
        // Were these bytes kept until the matcher is enabled, the result would be R:0708.
        b.group.feed("\x07\x08");
        m->enable();
        b.group.feed("\x01\x02");
        QCOMPARE(b.events, QStringList{"R:0102"});
    }

    void gaugePacketDeliversOnlyThePayload_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("byteByByte");
        // The letters contain neither delimiter in either case, so the payload cannot end the
        // packet early.
        const QByteArray payload = "ABCDEFGHIJKLMNO";
        QTest::newRow("stray bytes first") << ("\x05\x06SP1" + payload + "EP1") << false;
        // Here both delimiters are spread over several feed calls, so a partial match has to
        // survive from one call to the next.
        QTest::newRow("byte by byte") << ("\x05\x06SP1" + payload + "EP1") << true;
        QTest::newRow("lower-case delimiters") << ("sp1" + payload + "ep1") << false;
        // The second S breaks the match begun by the first but is itself a valid beginning. A
        // matcher that simply started over after the mismatch would lose it and miss the packet.
        QTest::newRow("start string after a false start") << ("SSP1" + payload + "EP1") << true;
    }
    void gaugePacketDeliversOnlyThePayload()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, byteByByte);
        Bench b;
        b.add("G", gauge())->enable();
        if (byteByByte) {
            for (char c : line)
                b.group.feed(QByteArrayView(&c, 1));
        } else {
            b.group.feed(line);
        }
        QCOMPARE(b.events,
                 QStringList{"G:" + QString::fromLatin1(QByteArray("ABCDEFGHIJKLMNO").toHex())});
        // The matcher is re-armed by now, but waiting for a start string does not count as a
        // packet in progress.
        QVERIFY(b.group.packetInProgress() == nullptr);
    }

    void incompletePacketTimesOutTwelveTicksAfterCollectionBegan()
    {
        Bench b;
        PacketMatcher *m = b.add("R", sized(2, true));
        m->enable(); // any data: collection begins now
        // The first byte arrives at 100, yet the deadline stays at 660 and not 760, because
        // collection began with enable at 0.
        b.at(100);
        b.group.feed("\x01");
        // One millisecond before the deadline nothing may happen; the deadline itself already
        // counts as expired.
        b.at(659);
        QCOMPARE(b.events, QStringList{});
        b.at(660);
        QCOMPARE(b.events, QStringList{"R:timeout"});
        QVERIFY(!m->isEnabled()); // no re-arm after a time-out

        // The partial byte was dropped: a fresh matcher sees only new bytes.
        m->enable();
        b.group.feed("\x02\x03");
        QCOMPARE(b.events, (QStringList{"R:timeout", "R:0203"}));
    }

    void bytesArrivingAfterTheDeadlineDoNotCompleteThePacket()
    {
        Bench b;
        b.add("R", sized(2, false))->enable();
        b.group.feed("\x01");
        b.now = 700; // no timer ran yet
        // The deadline was 660 and the clock says 700. feed has to check the time before it takes
        // the byte, otherwise R:0102 would be delivered.
        b.group.feed("\x02");
        QCOMPARE(b.events, QStringList{"R:timeout"});
    }

    void startStringTimeOutRunsFromTheMatchOfTheStartString()
    {
        Bench b;
        PacketMatcher *g = b.add("G", gauge());
        g->enable();
        b.at(5000); // waiting for "SP1" never times out
        QVERIFY(g->isEnabled());
        b.group.feed("SP1abc");
        // The match happens at 5000, so the deadline is 5000 + 1320 = 6320. The time spent waiting
        // before it does not count.
        QCOMPARE(b.group.nextDeadline(), std::optional<qint64>(5000 + 24 * 55));
        b.at(5000 + 24 * 55 - 1);
        QCOMPARE(b.events, QStringList{});
        b.at(5000 + 24 * 55);
        QCOMPARE(b.events, QStringList{"G:timeout"});
        QVERIFY(!g->isEnabled());
    }

    void reArmingStartsAFreshTimeOut()
    {
        Bench b;
        PacketMatcher *m = b.add("R", sized(2, true));
        m->enable();
        b.now = 500;
        b.group.feed("\x01\x02");
        QVERIFY(m->isCollecting());
        // The new packet's time runs from the delivery at 500, giving 1160; the first deadline of
        // 660 no longer applies.
        QCOMPARE(b.group.nextDeadline(), std::optional<qint64>(500 + 660));
    }

    void enablingAnEnabledMatcherKeepsItsTimeOut()
    {
        Bench b;
        PacketMatcher *m = b.add("R", sized(2, false));
        m->enable();
        b.now = 400;
        m->enable();
        // A second enable that restarted the time would move the deadline from 660 to 1060.
        QCOMPARE(b.group.nextDeadline(), std::optional<qint64>(660));
        m->disable();
        QCOMPARE(b.group.nextDeadline(), std::nullopt);
    }

    void onePacketAtATimeTheSecondMatcherStartsWithTheNextData()
    {
        Bench b;
        PacketMatcher *first = b.add("A", sized(3, false));
        PacketMatcher *second = b.add("B", sized(2, false));
        first->enable();
        b.group.feed("\x01"); // A is in the middle of its packet
        b.now = 300;
        second->enable(); // must wait for A to end
        QVERIFY(!second->isCollecting());
        b.group.feed("\x02\x03");
        QCOMPARE(b.events, QStringList{"A:010203"});
        // Had B begun when A ended at 300, it would have timed out at 960. Its time starts with
        // the byte fed at 2000 instead.
        b.at(2000); // B has not begun: no time-out without data
        QCOMPARE(b.events, QStringList{"A:010203"});
        b.group.feed("\x04");
        QCOMPARE(b.group.nextDeadline(), std::optional<qint64>(2000 + 660));
        // 05 completes B's pair. 06 finds no enabled matcher and is dropped.
        b.group.feed("\x05\x06");
        QCOMPARE(b.events, (QStringList{"A:010203", "B:0405"}));
    }

    void flushDropsThePartialPacketButKeepsTheMatcherWaiting()
    {
        Bench b;
        PacketMatcher *m = b.add("R", sized(2, false));
        m->enable();
        b.group.feed("\x09");
        b.group.flush();
        QVERIFY(m->isCollecting());
        // Had 09 survived the flush, the delivered packet would be R:0901.
        b.group.feed("\x01\x02");
        QCOMPARE(b.events, QStringList{"R:0102"});
    }

    void flushOfAnotherMatchersPacketStartsTheWaitingMatchersTimeOut()
    {
        Bench b;
        PacketMatcher *g = b.add("G", gauge());
        PacketMatcher *r = b.add("R", sized(2, false));
        g->enable();
        b.group.feed("SP1\x01"); // a gauge packet in progress
        b.now = 100;
        r->enable(); // waits for the gauge packet to end
        b.now = 150;
        b.group.flush(); // the gauge packet is dropped: nothing is in progress any more
        QVERIFY(r->isCollecting());
        // R's time runs from the flush at 150, not from its enable at 100, so the deadline is 810
        // and not 760.
        QCOMPARE(b.group.nextDeadline(), std::optional<qint64>(150 + 660));
        b.at(150 + 660);
        QCOMPARE(b.events, QStringList{"R:timeout"});
    }

    void handlerMayReEnableDuringDelivery()
    {
        Bench b;
        PacketMatcher *m = b.add("L", sized(1, false));
        int seen = 0;
        // Replaces the recording handler set by add, so this test counts deliveries in seen and
        // leaves events empty.
        m->onPacket = [&](const QByteArray &) {
            if (++seen < 3)
                m->enable();
        };
        m->enable();
        b.group.feed("\x01");
        b.group.feed("\x02");
        b.group.feed("\x03");
        b.group.feed("\x04");
        // The enable before the loop of bytes and the two from inside the handler allow three
        // deliveries; the fourth byte finds the matcher disabled. An enable lost at the end of a
        // delivery would stop the count at 1.
        QCOMPARE(seen, 3);
    }
};

QTEST_GUILESS_MAIN(TestPacketMatcher)
#include "tst_PacketMatcher.moc"
