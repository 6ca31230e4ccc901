// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/EcuSimulator.h"
#include "ecusim/WireClock.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using tq::EcuSimulator;
using Options = EcuSimulator::Options;
using Enables = EcuSimulator::ChannelEnables;

namespace {

// A log command repeats its command byte at offsets 0, 2 and 4 with zeros between. A request with
// a wrong repeat is not answered, as malformedOrUnknownRequestsGetNoReply checks.
const QByteArray kStart = QByteArray::fromHex("4100410041");
const QByteArray kNext = QByteArray::fromHex("4200420042");
const QByteArray kErase = QByteArray::fromHex("4000400040");
// An unwritten record at the default layout, where all ten channels are logged in 11 bytes. Tests
// with other layouts need a blank of their own length.
const QByteArray kFF11(11, char(0xFF));

// The bytes a single request gets back, or a null array when it gets none.
QByteArray ask(EcuSimulator &ecu, const QByteArray &request) {
    // Only the first reply counts, and its trailing bytes are left out. A null array compares
    // equal to an empty one, so tests that expect silence check feed() itself.
    const auto replies = ecu.feed(request);
    return replies.empty() ? QByteArray() : replies.front().bytes;
}

// Builds command, location and value, both numbers low byte first. Location 4036 is 0x0FC4, so an
// 8-bit read of it becomes 00 c4 0f 00 00.
QByteArray readRequest(quint8 command, quint16 location, quint16 value = 0) {
    QByteArray r(5, '\0');
    r[0] = char(command);
    r[1] = char(location & 0xFF);
    r[2] = char(location >> 8);
    r[3] = char(value & 0xFF);
    r[4] = char(value >> 8);
    return r;
}

Enables onlyChannels(std::initializer_list<int> channels) {
    // The braces set every element to false, so channels not in the list stay off.
    Enables e{};
    for (int c : channels)
        e[std::size_t(c)] = true;
    return e;
}

// Turns the enables into start-up settings, channel c going to location 4048 + c, so channel 5 is
// set at 4053. Zeros are written too, because the simulator starts with channels enabled.
Options withEnables(const Enables &e) {
    Options o;
    for (int c = 0; c < EcuSimulator::ChannelCount; ++c)
        o.memory.push_back({quint16(4048 + c), quint16(e[std::size_t(c)] ? 1 : 0)});
    return o;
}

} // namespace

// Lets these types be used as test data columns by addColumn() and QFETCH.
Q_DECLARE_METATYPE(Enables)
Q_DECLARE_METATYPE(tq::RawChannels)

class TestEcuSimulator : public QObject {
    Q_OBJECT
private slots:
    // The expected replies are the simulator's defaults, since the test below builds it without
    // options. A changed default must be changed here as well.
    void memoryReadsReplyLowByteFirst_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("log rate 4036")
            << QByteArray::fromHex("00c40f0000") << QByteArray::fromHex("0500");
        QTest::newRow("value field ignored")
            << QByteArray::fromHex("00c40f3412") << QByteArray::fromHex("0500");
        QTest::newRow("ECU model 4033") << readRequest(0x00, 4033) << QByteArray::fromHex("0100");
        QTest::newRow("boost range 4034") << readRequest(0x00, 4034) << QByteArray::fromHex("0000");
        QTest::newRow("enable 4048") << readRequest(0x00, 4048) << QByteArray::fromHex("0100");
        QTest::newRow("enable 4057") << readRequest(0x00, 4057) << QByteArray::fromHex("0100");
        QTest::newRow("ident 3216") << readRequest(0x00, 3216) << QByteArray::fromHex("0300");
        QTest::newRow("ident 3217") << readRequest(0x00, 3217) << QByteArray::fromHex("0100");
        QTest::newRow("ident 3218") << readRequest(0x00, 3218) << QByteArray::fromHex("0000");
        QTest::newRow("ident 3219") << readRequest(0x00, 3219) << QByteArray::fromHex("0700");
        // The two bytes come from neighbouring locations: 4048 and 4049 each hold 1, which gives
        // 01 01.
        QTest::newRow("16-bit read spans two bytes")
            << readRequest(0x80, 4048) << QByteArray::fromHex("0101");
        // Location 4036 holds 5 on-board, so a reply of 0 shows that command 0x10 reads a separate
        // bank.
        QTest::newRow("off-board is its own bank")
            << readRequest(0x10, 4036) << QByteArray::fromHex("0000");
        QTest::newRow("unset location") << readRequest(0x00, 100) << QByteArray::fromHex("0000");
    }
    void memoryReadsReplyLowByteFirst() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        EcuSimulator ecu;
        QCOMPARE(ask(ecu, request).toHex(' '), reply.toHex(' '));
    }

    void writesStoreTheValueAndEchoWhatTheLocationHolds_data() {
        QTest::addColumn<QByteArray>("write");
        QTest::addColumn<QByteArray>("echo");
        QTest::addColumn<QByteArray>("readBack");
        QTest::newRow("ON8 1 to 4048")
            << QByteArray::fromHex("20d00f0100") << QByteArray::fromHex("0100")
            << QByteArray::fromHex("00d00f0000");
        // The value sent is 0x0101, but an 8-bit write stores only its low byte, and the second
        // byte of the echo is 0.
        QTest::newRow("ON8 keeps the low byte")
            << QByteArray::fromHex("20d00f0101") << QByteArray::fromHex("0100")
            << QByteArray::fromHex("00d00f0000");
        // Writes 0x1234 to location 100 with command a0 and reads it back with 80, the 16-bit
        // counterpart of a plain read.
        QTest::newRow("ON16 both bytes")
            << QByteArray::fromHex("a064003412") << QByteArray::fromHex("3412")
            << QByteArray::fromHex("8064000000");
        QTest::newRow("OFF8") << QByteArray::fromHex("30c40f0900") << QByteArray::fromHex("0900")
                              << QByteArray::fromHex("10c40f0000");
        QTest::newRow("OFF16") << QByteArray::fromHex("b0c40f0102") << QByteArray::fromHex("0102")
                               << QByteArray::fromHex("90c40f0000");
    }
    void writesStoreTheValueAndEchoWhatTheLocationHolds() {
        QFETCH(QByteArray, write);
        QFETCH(QByteArray, echo);
        QFETCH(QByteArray, readBack);
        EcuSimulator ecu;
        QCOMPARE(ask(ecu, write).toHex(' '), echo.toHex(' '));
        // The read must return the same bytes as the echo, which shows that the value was stored
        // and not just sent back.
        QCOMPARE(ask(ecu, readBack).toHex(' '), echo.toHex(' '));
    }

    void offBoardWritesLeaveOnBoardMemoryAlone() {
        EcuSimulator ecu;
        // Writes 9 to off-board 4036, a location whose on-board twin holds 5, so that a mix-up of
        // the banks would show in either check below.
        QVERIFY(!ask(ecu, QByteArray::fromHex("30c40f0900")).isNull());
        QCOMPARE(ecu.byteAt(EcuSimulator::Onboard, 4036), quint8(5));
        QCOMPARE(ecu.byteAt(EcuSimulator::Offboard, 4036), quint8(9));
    }

    void settingsAboveAByteTakeTwoLocations() {
        Options o;
        // 0x1234 does not fit one byte, so 0x34 goes to 200 and 0x12 to 201. The setting of 7
        // takes 4036 alone.
        o.memory = {{4036, 7}, {200, 0x1234}};
        EcuSimulator ecu(o);
        QCOMPARE(ask(ecu, readRequest(0x00, 4036)).toHex(), QByteArray("0700"));
        QCOMPARE(ask(ecu, readRequest(0x80, 200)).toHex(), QByteArray("3412"));
        QCOMPARE(ask(ecu, readRequest(0x00, 201)).toHex(), QByteArray("1200"));
    }

    void requestsAreAnsweredOnlyOnceAllFiveBytesArrived() {
        EcuSimulator ecu;
        const QByteArray req = QByteArray::fromHex("00c40f0000");
        // Feeds the request a byte at a time. The simulator keeps what it has between calls, so
        // the count must grow by one and no reply may come before the fifth byte.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(ecu.feed(req.mid(i, 1)).empty());
            QCOMPARE(ecu.pendingRequestBytes(), i + 1);
        }
        const auto replies = ecu.feed(req.mid(4, 1));
        QCOMPARE(replies.size(), std::size_t(1));
        QCOMPARE(replies[0].bytes.toHex(), QByteArray("0500"));
        // requestEnd is an offset into the chunk just fed, not into the request. The last chunk
        // held one byte, so the request ends at 1.
        QCOMPARE(replies[0].requestEnd, 1);

        // Two requests and a half in one chunk: one reply each, offsets past each request.
        const auto two = ecu.feed(req + readRequest(0x00, 4033) + req.left(2));
        // The chunk has 5 + 5 + 2 = 12 bytes: two requests are answered and the last two bytes
        // wait for the rest.
        QCOMPARE(two.size(), std::size_t(2));
        QCOMPARE(two[0].requestEnd, 5);
        QCOMPARE(two[1].requestEnd, 10);
        QCOMPARE(two[1].bytes.toHex(), QByteArray("0100"));
        QCOMPARE(ecu.pendingRequestBytes(), 2);
    }

    void anAbandonedPartialRequestDoesNotShiftTheNextOne() {
        EcuSimulator ecu;
        QVERIFY(ecu.feed(QByteArray::fromHex("00c4")).empty());
        // Without this call the two old bytes and the first three new ones would form 00 c4 00 c4
        // 0f, a read of location 196, and two bytes would be left over to spoil the request after
        // it.
        ecu.abandonPartialRequest();
        QCOMPARE(ask(ecu, QByteArray::fromHex("00c40f0000")).toHex(), QByteArray("0500"));
    }

    void malformedOrUnknownRequestsGetNoReply_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("start without repeats") << QByteArray::fromHex("4100000000");
        QTest::newRow("next with a wrong repeat") << QByteArray::fromHex("4200420041");
        QTest::newRow("unknown command") << QByteArray::fromHex("0500000000");
        // The stream commands are valid and switch the gauge stream, but like the unknown ones
        // they send nothing back as a reply.
        QTest::newRow("stream start") << QByteArray::fromHex("1100000000");
        QTest::newRow("stream stop") << QByteArray::fromHex("1300000000");
    }
    void malformedOrUnknownRequestsGetNoReply() {
        QFETCH(QByteArray, request);
        EcuSimulator ecu;
        QVERIFY(ecu.feed(request).empty());
        // An ignored request must not move the log either, or the next valid log read would skip a
        // record.
        QCOMPARE(ecu.readPosition(), 0);
    }

    void logStartReturnsTheFirstRecordAndNextTheFollowingOnes() {
        EcuSimulator ecu;
        // A reference into the simulator, so it is only good while ecu lives. The reads below move
        // the read position and leave the records as they are.
        const auto &records = ecu.records();
        QCOMPARE(records.size(), std::size_t(600));
        QCOMPARE(ecu.recordSize(), 11);
        QCOMPARE(ask(ecu, kNext), records[0]); // the read position starts at the first record
        QCOMPARE(ask(ecu, kStart), records[0]);
        QCOMPARE(ask(ecu, kNext), records[1]);
        QCOMPARE(ask(ecu, kNext), records[2]);
        // A start command goes back to the first record wherever the reading had got to.
        QCOMPARE(ask(ecu, kStart), records[0]);
    }

    void aFullDownloadEndsWithAllFFRecords() {
        Options o;
        o.records = 3;
        EcuSimulator ecu(o);
        QCOMPARE(ask(ecu, kStart), ecu.records()[0]);
        QCOMPARE(ask(ecu, kNext), ecu.records()[1]);
        QCOMPARE(ask(ecu, kNext), ecu.records()[2]);
        // Three records are used up, so reading goes on into blank memory. The log has no other
        // end mark, and further requests keep getting 0xFF bytes.
        QCOMPARE(ask(ecu, kNext), kFF11);
        QCOMPARE(ask(ecu, kNext), kFF11);
        QCOMPARE(ask(ecu, kNext), kFF11);
    }

    void recordsAreLaidOutByTheChannelEnables_data() {
        QTest::addColumn<Enables>("enables");
        QTest::addColumn<tq::RawChannels>("values");
        QTest::addColumn<QByteArray>("bytes");
        Enables all;
        all.fill(true);
        // Channel 5, the injector, is the only one that takes two bytes. Its 300 is 0x012C and is
        // stored as 01 2c, high byte first, unlike the numbers in memory replies.
        const tq::RawChannels tens = {10, 20, 30, 40, 50, 300, 60, 70, 80, 90};
        const tq::RawChannels pair = {18, 20, 30, 40, 50, 100, 60, 70, 80, 90};
        QTest::newRow("all ten, injector high byte first")
            << all << tens << QByteArray::fromHex("0a141e283201 2c3c46505a");
        QTest::newRow("speed and injector")
            << onlyChannels({0, 5}) << pair << QByteArray::fromHex("12 0064");
        // Two bytes are sent even for a value that fits one: 100 becomes 00 64.
        QTest::newRow("injector alone") << onlyChannels({5}) << pair << QByteArray::fromHex("0064");
        QTest::newRow("load and staged")
            << onlyChannels({1, 9}) << tens << QByteArray::fromHex("145a");
        // With no channel enabled a record has no bytes, and the test below takes its early
        // return.
        QTest::newRow("none") << Enables{} << tens << QByteArray();
    }
    void recordsAreLaidOutByTheChannelEnables() {
        QFETCH(Enables, enables);
        QFETCH(tq::RawChannels, values);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EcuSimulator::encodeRecord(values, enables).toHex(' '), bytes.toHex(' '));
        const auto decoded = EcuSimulator::decodeRecord(bytes, enables);
        // A channel that is not logged decodes to -1, which no stored value can equal because raw
        // values are unsigned.
        for (int c = 0; c < EcuSimulator::ChannelCount; ++c)
            QCOMPARE(decoded[std::size_t(c)],
                     enables[std::size_t(c)] ? int(values[std::size_t(c)]) : -1);
        QCOMPARE(EcuSimulator::recordSizeFor(enables), bytes.size());

        // The served log follows the same layout.
        EcuSimulator ecu(withEnables(enables));
        QCOMPARE(ecu.recordSize(), bytes.size());
        // There is no first record to compare in this case, so the test must return before it uses
        // index 0. A start command goes unanswered.
        if (bytes.isEmpty()) {
            QVERIFY(ecu.records().empty());
            QVERIFY(ecu.feed(kStart).empty());
            return;
        }
        const QByteArray first = ask(ecu, kStart);
        QCOMPARE(first, ecu.records()[0]);
        QCOMPARE(first, EcuSimulator::encodeRecord(ecu.samples()[0], enables));
        // Index 0 is the first record. Enabled channels must match the generated sample and the
        // others must be -1, the same rule as for decodeRecord().
        const auto expected = ecu.expectedChannelValues(0);
        for (int c = 0; c < EcuSimulator::ChannelCount; ++c)
            QCOMPARE(expected[std::size_t(c)],
                     enables[std::size_t(c)] ? int(ecu.samples()[0][std::size_t(c)]) : -1);
    }

    void theLogHoldsAtMostWhatTheLoggerMemoryHolds_data() {
        QTest::addColumn<Enables>("enables");
        QTest::addColumn<int>("capacity");
        Enables all;
        all.fill(true);
        // The three capacities fit a memory of 53119 bytes: 4829 * 11 = 53119, and 17706 * 3 =
        // 53118 with one byte over.
        QTest::newRow("11 bytes") << all << 4829;
        QTest::newRow("3 bytes") << onlyChannels({0, 5}) << 17706;
        QTest::newRow("1 byte") << onlyChannels({0}) << 53119;
    }
    void theLogHoldsAtMostWhatTheLoggerMemoryHolds() {
        QFETCH(Enables, enables);
        QFETCH(int, capacity);
        Options o = withEnables(enables);
        // More than the largest capacity, 53119, so that the limit applies to every row.
        o.records = 100000;
        EcuSimulator ecu(o);
        QCOMPARE(int(ecu.records().size()), capacity);
        QVERIFY(ask(ecu, kStart) == ecu.records().front());
        // The start command has read record 0, and capacity - 1 further reads take the rest. The
        // next request is then the first one past the end.
        for (int i = 1; i < capacity; ++i)
            (void)ecu.feed(kNext);
        // Sized from the simulator because the rows use records of 11, 3 and 1 bytes.
        const QByteArray blank(ecu.recordSize(), char(0xFF));
        QCOMPARE(ask(ecu, kNext), blank); // past the end, also when a byte is left over
        QCOMPARE(ask(ecu, kNext), blank);
    }

    void eraseRepliesTwoBytesAndLeavesOnlyBlankRecords() {
        EcuSimulator ecu;
        (void)ecu.feed(kStart);
        QCOMPARE(ask(ecu, kErase).toHex(), QByteArray("0000"));
        QVERIFY(ecu.records().empty());
        // A start after an erase is still answered, with a blank record of the usual length, so a
        // reader sees an empty log and not a dead unit.
        QCOMPARE(ask(ecu, kStart), kFF11);
        QCOMPARE(ask(ecu, kNext), kFF11);
    }

    void recordSizeFollowsTheEnablesAsTheyAreNow() {
        // Changed without an erase, the records no longer line up, as on the real unit.
        EcuSimulator ecu;
        // d9 0f is 4057, the enable of the last channel. Clearing it shortens a record from 11
        // bytes to 10.
        QCOMPARE(ask(ecu, QByteArray::fromHex("20d90f0000")).toHex(), QByteArray("0000"));
        QCOMPARE(ecu.recordSize(), 10);
        QCOMPARE(ask(ecu, kStart), ecu.records()[0].left(10));
        // The stored bytes have not moved. The second read covers bytes 10 to 19 of the log: the
        // last byte of record 0 and the first nine of record 1.
        QCOMPARE(ask(ecu, kNext), ecu.records()[0].right(1) + ecu.records()[1].left(9));
    }

    void droppedReplyIsLostButTheReadPositionMovesOn() {
        Options o;
        // Replies are counted from 1 with the start command as the first, so the lost one is the
        // reply that would have carried records()[2].
        o.dropReply = 3;
        EcuSimulator ecu(o);
        for (int download = 0; download < 2; ++download) { // counted per download
            QCOMPARE(ask(ecu, kStart), ecu.records()[0]);
            QCOMPARE(ask(ecu, kNext), ecu.records()[1]);
            QVERIFY(ecu.feed(kNext).empty());
            // Record 3 and not record 2: the lost record is not sent again, and a reader has to
            // notice the gap itself.
            QCOMPARE(ask(ecu, kNext), ecu.records()[3]);
        }
    }

    void stalledUnitAnswersNothingAfterKRecords_data() {
        QTest::addColumn<int>("k");
        QTest::newRow("at the start") << 0;
        QTest::newRow("after two") << 2;
    }
    void stalledUnitAnswersNothingAfterKRecords() {
        QFETCH(int, k);
        Options o;
        o.stallAfter = k;
        EcuSimulator ecu(o);
        // A memory read before the download is answered and does not count towards k; with k = 0
        // it would otherwise be silent as well.
        QCOMPARE(ask(ecu, readRequest(0x00, 4036)).toHex(), QByteArray("0500"));
        for (int i = 0; i < k; ++i)
            QCOMPARE(ask(ecu, i == 0 ? kStart : kNext), ecu.records()[std::size_t(i)]);
        // This is log request k + 1, the first that gets no answer. With k = 0 it has to be the
        // start command itself.
        QVERIFY(ecu.feed(k == 0 ? kStart : kNext).empty());
        QVERIFY(ecu.stalled());
        // Once stalled, the unit is silent to memory reads and erases too, and a new start command
        // does not wake it.
        QVERIFY(ecu.feed(readRequest(0x00, 4036)).empty());
        QVERIFY(ecu.feed(kStart).empty());
        QVERIFY(ecu.feed(kErase).empty());
    }

    void badEchoFlipsTheLowestBitOfTheEchoAtThatLocationOnly() {
        Options o;
        o.badEchoLocation = 4048;
        EcuSimulator ecu(o);
        // The value written is 1, and with its lowest bit flipped the echo reads 0.
        QCOMPARE(ask(ecu, QByteArray::fromHex("20d00f0100")).toHex(), QByteArray("0000"));
        QCOMPARE(ecu.byteAt(EcuSimulator::Onboard, 4048), quint8(1)); // stored all the same
        // A plain read of the same location is not altered, so reading back gives the true value.
        // The write to 4049 below gets a correct echo.
        QCOMPARE(ask(ecu, QByteArray::fromHex("00d00f0000")).toHex(), QByteArray("0100"));
        QCOMPARE(ask(ecu, QByteArray::fromHex("20d10f0100")).toHex(), QByteArray("0100"));
    }

    void withoutALoggerTheRateIsZeroAndLogCommandsGoUnanswered() {
        Options o;
        o.noLogger = true;
        EcuSimulator ecu(o);
        // Without the option this read gives 5. The channel enables still read 1, so the rate is
        // what tells a reader that there is no logger.
        QCOMPARE(ask(ecu, QByteArray::fromHex("00c40f0000")).toHex(), QByteArray("0000"));
        QCOMPARE(ask(ecu, readRequest(0x00, 4048)).toHex(), QByteArray("0100"));
        QVERIFY(ecu.feed(kStart).empty());
        QVERIFY(ecu.feed(kNext).empty());
        QVERIFY(ecu.feed(kErase).empty());
        QVERIFY(ecu.records().empty());
    }

    void garbageFollowsEveryReplyAndPrecedesGaugePackets() {
        Options o;
        o.garbage = true;
        EcuSimulator ecu(o);
        // Covers a memory read, a log read and an erase, since all three must carry the extra
        // bytes.
        for (const QByteArray &req : {QByteArray::fromHex("00c40f0000"), kStart, kErase}) {
            const auto replies = ecu.feed(req);
            QCOMPARE(replies.size(), std::size_t(1));
            // The extra bytes are kept apart from the reply, so the reply proper stays the same
            // with or without the option.
            QCOMPARE(replies[0].trailing.toHex(' '), QByteArray("55 aa 0d"));
        }
        QVERIFY(ecu.nextGaugePacket().startsWith(QByteArray::fromHex("55aa0d") + "SP1"));
        EcuSimulator clean;
        QVERIFY(clean.feed(kStart)[0].trailing.isEmpty());
    }

    void blankAtStoresThatRecordAsAllFF() {
        Options o;
        // Counted from 1, so records 2 and 4 are at indexes 1 and 3.
        o.blankAt = {2, 4};
        EcuSimulator ecu(o);
        QCOMPARE(ask(ecu, kStart), ecu.records()[0]);
        QVERIFY(ecu.records()[0] != kFF11);
        QCOMPARE(ask(ecu, kNext), kFF11);
        QCOMPARE(ecu.records()[1], kFF11);
        QVERIFY(ask(ecu, kNext) != kFF11);
        QCOMPARE(ask(ecu, kNext), kFF11);
        QCOMPARE(ask(ecu, kNext), ecu.records()[4]);
        // The blank record still counts as logged, so its two injector bytes ff ff give 65535 and
        // not -1. The argument is an index from 0.
        QCOMPARE(ecu.expectedChannelValues(1)[5], 0xFFFF);
    }

    void theSameSeedGivesTheSameLog() {
        Options a, b;
        a.seed = b.seed = 42;
        // Two separate simulators are built, so equal logs show that the records depend on the
        // options and not on the clock or on shared state.
        QVERIFY(EcuSimulator(a).records() == EcuSimulator(b).records());
        b.seed = 43;
        QVERIFY(EcuSimulator(a).records() != EcuSimulator(b).records());
    }

    void theEngineRunIdlesRevsToAbout7000AndStaysPlausible() {
        Options o;
        o.records = 4829;
        // Several seeds are tried because the limits below must hold for the generator as such,
        // not for one lucky run.
        for (quint32 seed : {1u, 2u, 3u}) {
            o.seed = seed;
            EcuSimulator ecu(o);
            const auto &s = ecu.samples();
            // Starts at idle (about 850 rpm, throttle shut, stoichiometric).
            QVERIFY(s[0][0] >= 15 && s[0][0] <= 19);
            // Raw values are whole numbers in the channel's own unit: speed in 50 rpm steps, so 17
            // is 850 rpm, and air/fuel in tenths, so 147 is 14.7.
            QCOMPARE(s[0][4], quint16(0));
            QVERIFY(s[0][2] >= 143 && s[0][2] <= 151);
            int peak = 0, rich = 0, idleSamples = 0;
            for (const auto &v : s) {
                peak = std::max(peak, int(v[0]));
                QVERIFY(v[0] >= 14 && v[0] <= 144);  // 700..7200 rpm
                QVERIFY(v[1] >= 25 && v[1] <= 180);  // -75..+80 kPa
                QVERIFY(v[2] >= 110 && v[2] <= 180); // air/fuel 11..18
                QVERIFY(v[3] >= 25 && v[3] <= 175);  // 5..35 degrees
                QVERIFY(v[4] <= 100);                // throttle %
                QVERIFY(v[5] <= 6000);               // injector up to 12 ms
                QVERIFY(v[6] >= 130 && v[6] <= 145); // 13..14.5 V
                QVERIFY(v[7] >= 85 && v[7] <= 115);  // 65..95 degC
                QVERIFY(v[8] >= 35 && v[8] <= 75);   // 15..55 degC
                QVERIFY(v[9] <= 100);
                // Each comparison adds 0 or 1. A raw value below 135 is an air/fuel ratio under
                // 13.5, and the check after the loop wants at least one such sample.
                rich += v[2] < 135;
                idleSamples += v[0] <= 19;
            }
            // The lower limit of 130 is 6500 rpm. Together with the limit of 144 in the loop, the
            // peak must lie between 6500 and 7200 rpm.
            QVERIFY2(peak >= 130, "the run revs to about 7000 rpm");
            QVERIFY(rich > 0);
            QVERIFY(idleSamples > 0);
        }
    }

    void theWidebandFollowsTheMixtureThroughItsDeadTimeAndLag() {
        // A step from 14.7 to 13.2 at sample 2, 0.2 s apart: nothing moves for the 0.1 s dead
        // time, then 1 - exp(-elapsed / 0.15) of the step.
        const std::vector<double> mixture{14.7, 14.7, 13.2, 13.2, 13.2, 13.2};
        // The arguments after the mixture are the sample interval, the dead time and the lag, in
        // seconds.
        const std::vector<double> read = tq::lambdaSensorReadings(mixture, 0.2, 0.1, 0.15);
        QCOMPARE(read.size(), mixture.size());
        // Sample 3 comes 0.2 s after the step, of which 0.1 s is dead time, so 0.1 s counts: 14.7
        // - 1.5 * 0.4866 is about 13.97. The next samples count 0.3 s and 0.5 s.
        const double expected[] = {14.7, 14.7, 14.7, 14.7 - 1.5 * (1 - std::exp(-0.1 / 0.15)),
                                   14.7 - 1.5 * (1 - std::exp(-0.3 / 0.15)),
                                   14.7 - 1.5 * (1 - std::exp(-0.5 / 0.15))};
        for (std::size_t i = 0; i < read.size(); ++i)
            QVERIFY2(std::abs(read[i] - expected[i]) < 1e-12,
                     qPrintable(QStringLiteral("sample %1: %2").arg(i).arg(read[i], 0, 'g', 17)));
        // Without dead time and lag the reading is the mixture.
        QCOMPARE(tq::lambdaSensorReadings(mixture, 0.2, 0.0, 0.0), mixture);
    }

    void theRunIsStoredInTheScaleOfTheSelectedModel_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("boostRange");
        QTest::newRow("model 1") << 1 << 0;
        QTest::newRow("model 0, normal boost") << 0 << 0;
        QTest::newRow("model 0, high boost") << 0 << 1;
    }
    void theRunIsStoredInTheScaleOfTheSelectedModel() {
        QFETCH(int, model);
        QFETCH(int, boostRange);
        Options o;
        o.records = 2000;
        // The model and the boost range are ordinary memory settings at 4033 and 4034, and must be
        // given as options because the log is made from them.
        o.memory = {{4033, quint16(model)}, {4034, quint16(boostRange)}};
        EcuSimulator ecu(o);
        // Both start beyond any possible load, so the first sample replaces them.
        double loadMin = 1e9, loadMax = -1e9;
        for (const auto &v : ecu.samples()) {
            // The same temperature has different raw values: about 15 degrees is 35 for model 1
            // (35 - 20) and 155 for model 0 (38 * 1.84783 - 55 = 15.2).
            const double air = model == 0 ? (v[8] - 117) * 1.84783 - 55 : v[8] - 20.0;
            QVERIFY2(air >= 15 && air <= 55, qPrintable(QString::number(air)));
            // High boost, on model 0 only, stores load in steps of 2 kPa: 80 means 2 * 80 - 100 =
            // 60 kPa, while in the other scale 160 means 60.
            const double load = model == 0 && boostRange == 1 ? 2.0 * v[1] - 100 : v[1] - 100.0;
            loadMin = std::min(loadMin, load);
            loadMax = std::max(loadMax, load);
        }
        // Decoded as the reader decodes it: vacuum at idle, boost at full throttle.
        QVERIFY2(loadMin >= -76 && loadMin <= -60, qPrintable(QString::number(loadMin)));
        QVERIFY2(loadMax >= 50 && loadMax <= 80, qPrintable(QString::number(loadMax)));
    }

    void gaugeStreamPacketsAreFramedBySP1AndEP1() {
        EcuSimulator ecu;
        QVERIFY(!ecu.gaugeStreamOn());
        QVERIFY(ecu.feed(QByteArray::fromHex("1100000000")).empty());
        QVERIFY(ecu.gaugeStreamOn());
        // Takes many packets because the contents change as the run goes on, and the framing must
        // hold for all of these.
        for (int i = 0; i < 1300; ++i) {
            const QByteArray p = ecu.nextGaugePacket();
            QCOMPARE(p.size(), 21);
            QVERIFY(p.startsWith("SP1") && p.endsWith("EP1"));
            // The 15 bytes between the markers must not contain the end marker in upper or lower
            // case, or a reader looking for it would cut the packet short.
            QCOMPARE(p.mid(3, 15).toUpper().indexOf("EP1"), -1);
        }
        (void)ecu.feed(QByteArray::fromHex("1300000000"));
        QVERIFY(!ecu.gaugeStreamOn());
    }

    void wireClockPacesTenBitsAByte() {
        tq::WireClock line(19200);
        // Ten bits at 19200 baud take 10 / 19200 s, which is 520833.3 ns.
        QCOMPARE(line.byteNs(), 520834); // 520833.3 rounded up: never faster than the line
        // Five request bytes arriving at once are complete 5 byte times later.
        const qint64 start = line.receive(1'000'000, 5);
        // receive() returns when the burst begins on the line, not when it is complete; this one
        // starts at once because the line is idle.
        QCOMPARE(start, 1'000'000);
        // A second burst before the first is through queues behind it.
        QCOMPARE(line.receive(1'000'000, 5), 1'000'000 + 5 * 520834);
        // Receiving is busy until 1,000,000 + 10 * 520834 = 6,208,340, yet sending starts at
        // 2,000,000: the two directions are timed separately.
        const auto due = line.transmit(2'000'000, 2);
        QCOMPARE(due, (std::vector<qint64>{2'000'000 + 520834, 2'000'000 + 2 * 520834}));
        // Asked for at time 0, but the two earlier bytes occupy the line first, so this byte is
        // the third after 2,000,000.
        QCOMPARE(line.transmit(0, 1).front(), 2'000'000 + 3 * 520834);

        // A rate of 0 turns pacing off: every byte is due at the time asked for.
        tq::WireClock unpaced(0);
        QVERIFY(!unpaced.paced());
        QCOMPARE(unpaced.transmit(7, 3), (std::vector<qint64>{7, 7, 7}));
    }
};

QTEST_GUILESS_MAIN(TestEcuSimulator)
#include "tst_EcuSimulator.moc"
