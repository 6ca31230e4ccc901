// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange ledger on timed byte events: a far end that answers each request after the
// request's own bytes (paced at the line's rate, or all at once as a pseudo-terminal does),
// stray bytes before or after chosen replies, and the client's side of the protocol (the
// next request as soon as a packet is complete, a quiet-line wait after a noisy read or a
// noisy paced record). The ledger must name exactly the records the far end disturbed.
#include "link/ExchangeLedger.h"
#include "link/PacketMatcher.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace tq;
using Kind = ExchangeLedger::Kind;

namespace {

constexpr qint64 Us = 1000;
constexpr qint64 Ms = 1000 * Us;

// Which replies the far end disturbs, as the virtual ECU's options choose them.
struct Noise {
    enum class On { All, Memory, Records };
    bool any = false;
    bool before = false; // the stray bytes precede the reply instead of following it
    On on = On::All;
    int every = 1;
    double probability = 0; // above 0: each reply picked with this probability
};

struct Scenario {
    int baud = 0; // 0: the far end sends each reply at once (no pacing)
    Noise noise;
    int records = 30; // then two blank records end the log
};

struct Outcome {
    std::vector<int> named;     // by the ledger
    std::set<int> disturbed;    // record exchanges the far end disturbed
    int memoryExchanges = 0;    // reads sent during the status query
    qint64 logReadBytes = 0;    // by the ledger
    qint64 recordBytesSent = 0; // by the far end, during the log read
};

// The far end and the client, on one time line. Each arrival is one read by the client.
class Line {
public:
    explicit Line(const Scenario &s)
        : m_s(s), m_matchers([this] { return m_now / Ms; }), m_random(0x5eed)
    {
        m_ledger.setBaudRate(s.baud > 0 ? s.baud : 19200);
        m_packet = m_matchers.addMatcher({});
        m_packet->onPacket = [this](const QByteArray &) { m_complete = true; };
    }

    Outcome run()
    {
        Outcome o;
        // The status query: the ten channel enables, each read again while noisy.
        for (int channel = 0; channel < 10; ++channel) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                ++o.memoryExchanges;
                exchange(Kind::Memory, 2, false);
                waitQuiet();
                if (!m_ledger.exchangeNoisy())
                    break;
            }
        }
        m_ledger.closeExchange();
        m_ledger.beginLogRead();
        m_recordBytes = 0;
        for (int record = 1; record <= m_s.records + 2; ++record) {
            if (m_ledger.wantsQuietBeforeNextRecord())
                waitQuiet();
            if (exchange(Kind::Record, 11, true))
                o.disturbed.insert(record);
        }
        waitQuiet(); // the end of the log read
        m_ledger.closeExchange();
        o.named = m_ledger.noisyRecords();
        o.logReadBytes = m_ledger.logReadBytes();
        o.recordBytesSent = m_recordBytes;
        return o;
    }

private:
    qint64 byteNs() const { return m_s.baud > 0 ? 10'000'000'000LL / m_s.baud : 0; }

    bool picks(bool record)
    {
        const Noise &n = m_s.noise;
        if (!n.any || (n.on != Noise::On::All && (n.on == Noise::On::Records) != record))
            return false;
        ++m_candidates;
        if (n.probability > 0)
            return std::generate_canonical<double, 32>(m_random) < n.probability;
        return m_candidates % n.every == 0;
    }

    // Sends a request and takes arrivals until its packet is complete; true when the far end
    // disturbed the reply.
    bool exchange(Kind kind, int replyBytes, bool record)
    {
        m_now += 30 * Us; // the client's own work between packet and request
        deliverUntil(m_now);
        m_ledger.requestSent(kind, replyBytes, m_now);
        m_matchers.flush();
        PacketMatcher::Settings s;
        s.packetSize = replyBytes;
        m_packet->setSettings(s);
        m_packet->enable();
        m_complete = false;
        const bool disturbed = picks(record);
        QByteArray reply(replyBytes, char(0x21));
        const QByteArray stray("\x55\xAA\x0D", 3);
        if (disturbed)
            reply = m_s.noise.before ? stray + reply : reply + stray;
        // The request takes five byte times to go out; the far end answers 200 us after it
        // has all of it, once it has finished sending what it sent before.
        const qint64 heard = m_now + 5 * byteNs();
        qint64 at = std::max(heard + 200 * Us, m_farEndFree);
        if (m_s.baud > 0) {
            for (qsizetype i = 0; i < reply.size(); ++i)
                m_arrivals.insert({at + (i + 1) * byteNs(), 1});
            at += reply.size() * byteNs();
        } else {
            m_arrivals.insert({at, reply.size()});
        }
        m_farEndFree = at;
        if (record)
            m_recordBytes += reply.size();
        while (!m_complete && !m_arrivals.empty())
            deliverNext();
        return disturbed;
    }

    void deliverNext()
    {
        const auto [at, count] = *m_arrivals.begin();
        m_arrivals.erase(m_arrivals.begin());
        m_now = std::max(m_now, at);
        const auto a = m_ledger.bytesArrived(count, m_now);
        if (a.reply > 0)
            m_matchers.feed(QByteArray(a.reply, char(0x21)));
        if (m_complete)
            (void)m_ledger.takeReply();
    }

    void deliverUntil(qint64 t)
    {
        while (!m_arrivals.empty() && m_arrivals.begin()->first <= t)
            deliverNext();
    }

    void waitQuiet()
    {
        const qint64 start = m_now;
        for (;;) {
            const qint64 left = m_ledger.quietWaitLeftNs(start, m_now);
            if (left == 0)
                return;
            if (!m_arrivals.empty() && m_arrivals.begin()->first <= m_now + left)
                deliverNext();
            else
                m_now += left;
        }
    }

    Scenario m_s;
    ExchangeLedger m_ledger;
    PacketMatcherGroup m_matchers;
    PacketMatcher *m_packet = nullptr;
    bool m_complete = false;
    qint64 m_now = 0;
    qint64 m_farEndFree = 0;
    std::multimap<qint64, qsizetype> m_arrivals; // time -> bytes in that read
    int m_candidates = 0;
    qint64 m_recordBytes = 0;
    std::mt19937 m_random;
};

Noise noise(bool before, int every, Noise::On on = Noise::On::All)
{
    Noise n;
    n.any = true;
    n.before = before;
    n.every = every;
    n.on = on;
    return n;
}

Noise randomNoise(bool before, Noise::On on = Noise::On::All)
{
    Noise n = noise(before, 1, on);
    n.probability = 0.1;
    return n;
}

// Four clean memory reads whose replies begin as late as a paced line makes them: enough for
// the ledger to take the line as paced once the next request closes the last of them.
void teachPacing(ExchangeLedger &ledger)
{
    for (int i = 0; i < 4; ++i) {
        const qint64 t = i * 10 * Ms;
        ledger.requestSent(Kind::Memory, 2, t);
        (void)ledger.bytesArrived(1, t + 3000 * Us);
        (void)ledger.bytesArrived(1, t + 3521 * Us);
        if (!ledger.takeReply())
            qFatal("a clean read was not taken");
    }
}

// One timed event for the hand-written rows.
struct Event {
    enum Type { Request, Bytes, Close } type;
    qint64 atUs = 0;
    int count = 0; // bytes of an arrival; reply bytes of a request
};

} // namespace

Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(QList<Event>)

class TestExchangeLedger : public QObject {
    Q_OBJECT
private slots:
    // The stray-byte situations of the end-to-end fault tests, by their timing alone: the
    // records named are exactly those whose reply carried stray bytes, and every byte of the
    // log read is counted.
    void theRecordsNamedAreThoseTheFarEndDisturbed_data()
    {
        QTest::addColumn<Scenario>("scenario");
        const auto row = [](const char *name, int baud, Noise n, int records = 30) {
            QTest::newRow(name) << Scenario{baud, n, records};
        };
        using On = Noise::On;
        row("after every 5th reply", 0, noise(false, 5));
        row("before every 5th reply", 0, noise(true, 5));
        row("during the status query only", 0, noise(true, 2, On::Memory));
        row("during the records only", 0, noise(true, 3, On::Records));
        row("paced, after every 5th reply", 19200, noise(false, 5));
        row("paced, before every 5th reply", 19200, noise(true, 5));
        row("paced, before every 3rd record", 19200, noise(true, 3, On::Records));
        row("clean line", 0, Noise{});
        row("paced line", 19200, Noise{});
        row("random, before the reply", 0, randomNoise(true));
        row("random, after the reply", 0, randomNoise(false));
        row("paced, random, before the reply", 19200, randomNoise(true));
        row("paced, random, after the reply", 19200, randomNoise(false));
        row("random, on the status query's reads only", 0, randomNoise(true, On::Memory));
        row("paced, random, on the status query's reads only", 19200,
            randomNoise(false, On::Memory));
        row("on the closing blank", 0, noise(true, 31, On::Records));
        row("paced, on the closing blank", 19200, noise(true, 31, On::Records));
    }
    void theRecordsNamedAreThoseTheFarEndDisturbed()
    {
        QFETCH(Scenario, scenario);
        const Outcome o = Line(scenario).run();
        const std::vector<int> disturbed(o.disturbed.begin(), o.disturbed.end());
        QCOMPARE(o.named, disturbed);
        QCOMPARE(o.logReadBytes, o.recordBytesSent);
        QVERIFY(o.memoryExchanges >= 10);
    }

    // Rows of timed events that only their timing tells apart. Times in microseconds; at
    // 19200 baud a byte takes 520.8 us and a request 2604 us. The first four exchanges are
    // clean paced reads that teach the ledger the line paces its bytes.
    void timingAloneDecides_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<std::vector<int>>("named");
        QTest::addColumn<qint64>("noisyExchanges");
        QTest::addColumn<qint64>("strayPackets");

        // A record's request at t, its 11 bytes from t + 3200 us, one per byte time; the last
        // comes at t + 8410 us.
        // count bytes one per byte time, the first at t.
        const auto paced = [](qint64 t, int count) {
            QList<Event> e;
            for (int i = 0; i < count; ++i)
                e.append({Event::Bytes, t + i * 521, 1});
            return e;
        };
        const auto record = [&paced](qint64 t) {
            return QList<Event>{{Event::Request, t, 11}} + paced(t + 3200, 11);
        };
        QList<Event> teach;
        for (int i = 0; i < 4; ++i) {
            const qint64 t = i * 10'000;
            teach << Event{Event::Request, t, 2} << Event{Event::Bytes, t + 3000, 1}
                  << Event{Event::Bytes, t + 3521, 1};
        }

        QList<Event> clean = teach + record(50'000) + record(60'000);
        clean << Event{Event::Close, 80'000, 0};
        QTest::newRow("two clean paced records")
            << clean << std::vector<int>{} << qint64(0) << qint64(0);

        // The client was held up while record 2's reply began: its first read holds three
        // bytes, which time alone cannot tell from a tail of record 1. Record 2 then turns out
        // noisy (stray bytes after it, while record 3's request goes out), and record 1 is
        // named with it.
        QList<Event> tail = teach + record(50'000);
        tail << Event{Event::Request, 58'500, 11} << Event{Event::Bytes, 62'742, 3};
        tail << paced(61'700 + 3 * 521, 8) << Event{Event::Request, 67'000, 11} << paced(67'431, 3)
             << paced(70'200, 11) << Event{Event::Close, 80'000, 0};
        QTest::newRow("a reply that begins with the tail of the one before")
            << tail << std::vector<int>{1, 2} << qint64(2) << qint64(0);

        // Record 2's reply had three stray bytes before it, so its packet was complete three
        // bytes early. The far end is held up and sends the last three bytes of record 2
        // bunched with the first two of record 3, more than the line could carry by then:
        // the excess goes to record 2, and record 3, which took one of them, is named too.
        QList<Event> bunched = teach + record(50'000);
        bunched << Event{Event::Request, 58'500, 11} << paced(61'700, 11)
                << Event{Event::Request, 67'000, 11} << Event{Event::Bytes, 71'000, 5}
                << paced(71'521, 9) << Event{Event::Close, 80'000, 0};
        QTest::newRow("a held-up far end sends bunched bytes")
            << bunched << std::vector<int>{2, 3} << qint64(2) << qint64(0);

        // A reply that comes late, its first six bytes in one read: late is never too soon,
        // and the record is clean.
        QList<Event> late = teach + record(50'000);
        late << Event{Event::Request, 60'000, 11} << Event{Event::Bytes, 70'000, 6}
             << paced(70'521, 5) << Event{Event::Close, 80'000, 0};
        QTest::newRow("a late reply in a bunch is clean")
            << late << std::vector<int>{} << qint64(0) << qint64(0);

        // Three stray bytes came after record 1, while record 2's request went out: sooner
        // than any reply can come, so they are record 1's, and record 2 stays clean.
        QList<Event> after = teach + record(50'000);
        after << Event{Event::Request, 58'500, 11} << paced(58'700, 3) << paced(61'700, 11)
              << Event{Event::Close, 80'000, 0};
        QTest::newRow("stray bytes during the next request are the record's before")
            << after << std::vector<int>{1} << qint64(1) << qint64(0);

        // A whole reply of bytes sooner than the line could carry them, on a line seen quiet:
        // taken as the reply, but neither it nor the exchange before is trusted.
        QList<Event> soon = teach + record(50'000);
        soon << Event{Event::Request, 70'000, 11} << Event{Event::Bytes, 70'100, 11}
             << Event{Event::Close, 80'000, 0};
        QTest::newRow("a reply sooner than the line carries it")
            << soon << std::vector<int>{1, 2} << qint64(2) << qint64(0);

        // A packet when no request waits is stray.
        QList<Event> stray = teach;
        stray << Event{Event::Close, 45'000, 0} << Event{Event::Bytes, 46'000, 2};
        QTest::newRow("a packet with no request waiting is stray")
            << stray << std::vector<int>{} << qint64(0) << qint64(1);
    }
    void timingAloneDecides()
    {
        QFETCH(QList<Event>, events);
        QFETCH(std::vector<int>, named);
        QFETCH(qint64, noisyExchanges);
        QFETCH(qint64, strayPackets);
        ExchangeLedger ledger;
        ledger.setBaudRate(19200);
        bool logRead = false;
        int wanted = 0, got = 0;
        for (const Event &e : events) {
            const qint64 t = e.atUs * Us;
            if (e.type == Event::Request) {
                const Kind kind = e.count == 11 ? Kind::Record : Kind::Memory;
                if (kind == Kind::Record && !logRead) {
                    ledger.closeExchange();
                    ledger.beginLogRead();
                    logRead = true;
                }
                ledger.requestSent(kind, e.count, t);
                wanted = e.count;
                got = 0;
            } else if (e.type == Event::Bytes) {
                const auto a = ledger.bytesArrived(e.count, t);
                QCOMPARE(a.leftovers + a.reply, qsizetype(e.count));
                // A sized matcher of the reply's length: the packet completes once.
                const bool was = got >= wanted;
                got += int(a.reply);
                if (wanted == 0 ? a.reply >= 2 : (!was && got >= wanted))
                    (void)ledger.takeReply();
            } else {
                ledger.closeExchange();
                wanted = 0;
            }
        }
        QCOMPARE(ledger.noisyRecords(), named);
        QCOMPARE(ledger.noisyExchanges(), noisyExchanges);
        QCOMPARE(ledger.strayPackets(), strayPackets);
    }

    // After a noisy paced record the next request waits for a quiet line: four byte times at
    // 19200 baud (2083 us) without a byte, measured from the last byte; a wait that begins
    // long after it is over at once.
    void aNoisyPacedRecordWaitsForAQuietLine()
    {
        ExchangeLedger ledger;
        ledger.setBaudRate(19200);
        teachPacing(ledger);
        ledger.closeExchange();
        QVERIFY(ledger.linePaced());
        ledger.beginLogRead();
        ledger.requestSent(Kind::Record, 11, 50 * Ms);
        QVERIFY(!ledger.wantsQuietBeforeNextRecord());
        for (int i = 0; i < 14; ++i) // three bytes more than a record
            (void)ledger.bytesArrived(1, 53'200 * Us + i * 521 * Us);
        const qint64 last = 53'200 * Us + 13 * 521 * Us;
        QVERIFY(ledger.exchangeNoisy());
        QVERIFY(ledger.wantsQuietBeforeNextRecord());
        QCOMPARE(ledger.quietNs(), qint64(2'083'332));
        QCOMPARE(ledger.quietWaitLeftNs(last, last), qint64(2'083'332));
        QCOMPARE(ledger.quietWaitLeftNs(last, last + 1000 * Us), qint64(1'083'332));
        QCOMPARE(ledger.quietWaitLeftNs(last + 1000 * Us, last + 2100 * Us), qint64(0));
        QCOMPARE(ledger.quietWaitLeftNs(last + 10 * Ms, last + 10 * Ms), qint64(0));
        // A clean unpaced line never waits.
        ExchangeLedger unpaced;
        unpaced.beginLogRead();
        unpaced.requestSent(Kind::Record, 11, 0);
        (void)unpaced.bytesArrived(14, 100 * Us);
        QVERIFY(unpaced.exchangeNoisy());
        QVERIFY(!unpaced.wantsQuietBeforeNextRecord());
    }

    // On a line not known to pace bytes a record may gather in the device; on a paced one the
    // first byte comes alone and the rest is due one byte time after another.
    void theReadThresholdFollowsThePacing()
    {
        ExchangeLedger ledger;
        ledger.setBaudRate(19200);
        ledger.requestSent(Kind::Record, 11, 0);
        QCOMPARE(ledger.readThresholdAfterRequest(), 11);
        const auto first = ledger.bytesArrived(3, 100 * Us);
        QCOMPARE(first.gatherBytes, 8);
        QCOMPARE(first.restDueNs, qint64(-1));
        ledger.requestSent(Kind::Memory, 2, 10 * Ms);
        QCOMPARE(ledger.readThresholdAfterRequest(), 1);

        ExchangeLedger paced;
        paced.setBaudRate(19200);
        teachPacing(paced);
        paced.requestSent(Kind::Record, 11, 50 * Ms);
        QCOMPARE(paced.readThresholdAfterRequest(), 1);
        const auto begun = paced.bytesArrived(1, 53'200 * Us);
        QVERIFY(begun.replyBegins);
        QCOMPARE(begun.gatherBytes, 0);
        // Ten bytes to come: the last is due 9 byte times from now, less half a byte.
        QCOMPARE(begun.restDueNs, 53'200 * Us + 9 * 520'833 - 260'416);
    }
};

QTEST_GUILESS_MAIN(TestExchangeLedger)
#include "tst_ExchangeLedger.moc"
