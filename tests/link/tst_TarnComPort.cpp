// SPDX-License-Identifier: GPL-3.0-or-later
// The link's framing, memory access and status query, against a scripted ECU on a fake port.
#include "LinkTestSupport.h"

#include <QFile>
#include <QTest>

using namespace linktest;

namespace {

// Checks how the link talks to an ECU: five-byte requests, two-byte replies, retries, time-outs,
// refusal of nested calls, the status query and the gauge stream. A test builds a Rig, which joins
// the link, a fake port, a model ECU and a clock, then calls the link and compares the bytes sent,
// the result and the events raised. Calls on the link block until a reply or a time-out, so
// anything meant to happen during a wait is scheduled beforehand with callAfter. ReadEvent stores
// what an after-read or after-write event reported, for checking once the call has returned.
struct ReadEvent {
    qint32 value;
    bool ok;
};

// Lets byte strings with zeros in them be written plainly: "0500" becomes the two bytes 05 and 00.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Tests start from one of three rigs: the default with an open port and an attached unit,
// Rig(true, false) for those that run the first status query themselves, and rigs whose first
// argument is false for a closed port.
class TestTarnComPort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinEnvironment(); }

    void newLinkHasItsDefaultsAndLeavesThePortClosed()
    {
        Rig rig(false, false);
        TTarnComPort &l = *rig.link;
        QCOMPARE(l.BaudRate(), 19200);
        QCOMPARE(l.OperdationMode(), omDatalogger);
        QVERIFY(l.GaugesActive());
        QVERIFY(!l.UnitAttached());
        QVERIFY(!l.Bussy());
        QVERIFY(!l.ECUUpdated());
        // One byte for each of the ten channels, plus a second one for channel 5, which is two
        // bytes wide: 9 + 2 = 11.
        QCOMPARE(l.LogRecordSize(), 11);
        QCOMPARE(l.UnitType(), 0);
        QCOMPARE(l.Features(), 0);
        QVERIFY(!l.ComPortOpen());
        QVERIFY(!l.SerialPort()->isOpen());
        QCOMPARE(l.SerialPort()->baudRate(), 19200);
        QVERIFY(rig.port->written().isEmpty());
        // Refused without a unit: nothing reaches the line.
        quint16 v = 0;
        QVERIFY(!l.ReadFromECU(4036, 2, "ON8", v));
        QVERIFY(rig.port->written().isEmpty());
    }

    void readSendsTheRequestAndDecodesTheReplyLowByteFirst_data()
    {
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("memType");
        QTest::addColumn<int>("valueIn");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("valueOut");
        // 4036 is 0x0FC4, sent low byte first as c4 0f between the command byte 00 and the value
        // field 0000. The reply 05 00 is read in the same order and gives 5.
        QTest::newRow("4036 on-board 8-bit")
            << 4036 << "ON8" << 0 << hex("0500") << "00c40f0000" << 5;
        QTest::newRow("reply 01 00 is 1") << 4048 << "ON8" << 0 << hex("0100") << "00d00f0000" << 1;
        QTest::newRow("reply 00 01 is 256")
            << 4048 << "ON8" << 0 << hex("0001") << "00d00f0000" << 256;
        QTest::newRow("off-board 8-bit")
            << 0x1234 << "OFF8" << 0 << hex("ffff") << "1034120000" << 65535;
        // The command byte is built from the memory type: off-board adds 0x10 and 16-bit adds
        // 0x80, so the off-board 16-bit read in the next row is 0x90.
        QTest::newRow("on-board 16-bit")
            << 1 << "ON16" << 0 << hex("3412") << "8001000000" << 0x1234;
        QTest::newRow("off-board 16-bit") << 2 << "OFF16" << 0 << hex("0000") << "9002000000" << 0;
        // A read also sends whatever the caller's variable held, here 0xABCD as cd ab. Callers
        // that compare requests must therefore start from a known value.
        QTest::newRow("value variable rides along")
            << 4036 << "ON8" << 0xABCD << hex("0500") << "00c40fcdab" << 5;
    }
    void readSendsTheRequestAndDecodesTheReplyLowByteFirst()
    {
        QFETCH(int, location);
        QFETCH(QString, memType);
        QFETCH(int, valueIn);
        QFETCH(QByteArray, reply);
        QFETCH(QString, request);
        QFETCH(int, valueOut);
        Rig rig;
        rig.port->queueReply(reply, 5);
        QList<ReadEvent> events;
        rig.link->OnAfterReadFromECU = [&](TTarnComPort *sender, qint32 v, bool ok) {
            // A failing check inside the lambda returns from the lambda, not from the test. The
            // append below is then skipped, so the count of events checked after the call fails
            // too.
            QCOMPARE(sender, rig.link.get());
            QVERIFY(sender->Bussy()); // raised before the link is released
            events.append({v, ok});
        };
        quint16 value = quint16(valueIn);
        // The reference argument is both input and output: it fills the request's value field and
        // then receives the decoded reply.
        QVERIFY(rig.link->ReadFromECU(quint16(location), 2, memType, value));
        QCOMPARE(int(value), valueOut);
        QCOMPARE(rig.requests(), QStringList{request});
        // Command byte, location, value: three writes.
        QCOMPARE(rig.port->puts().size(), 3);
        QCOMPARE(rig.port->puts().at(0).size(), 1);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value, valueOut);
        QVERIFY(events[0].ok);
        QVERIFY(!rig.link->Bussy());
    }

    // Write commands are the read commands plus 0x20: 00, 10, 80 and 90 become 20, 30, a0 and b0.
    // Location 4048 is 0x0FD0, sent as d0 0f, and the value 1 follows as 01 00.
    void writeSendsTheValueAndSucceedsOnAMatchingEcho_data()
    {
        QTest::addColumn<QString>("memType");
        QTest::addColumn<QString>("request");
        QTest::newRow("on-board 8-bit") << "ON8"
                                        << "20d00f0100";
        QTest::newRow("off-board 8-bit") << "OFF8"
                                         << "30d00f0100";
        QTest::newRow("on-board 16-bit") << "ON16"
                                         << "a0d00f0100";
        QTest::newRow("off-board 16-bit") << "OFF16"
                                          << "b0d00f0100";
    }
    void writeSendsTheValueAndSucceedsOnAMatchingEcho()
    {
        QFETCH(QString, memType);
        QFETCH(QString, request);
        Rig rig;
        StatusLight light;
        rig.link->SetWriteStatus(&light);
        // The light is on during the exchange and off again by the time WriteToECU returns, so its
        // state has to be sampled inside the event.
        bool litDuringWrite = false;
        QList<ReadEvent> events;
        rig.link->OnAfterWriteToECU = [&](TTarnComPort *, qint32 v, bool ok) {
            litDuringWrite = light.Lit();
            events.append({v, ok});
        };
        QVERIFY(rig.link->WriteToECU(4048, 4, memType, 1));
        QCOMPARE(rig.requests(), QStringList{request});
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value, 1);
        QVERIFY(events[0].ok);
        QVERIFY(litDuringWrite);
        QVERIFY(!light.Lit());
        QVERIFY(rig.link->ECUUpdated());
        // Confirms that the model ECU stored the value, beyond the link having accepted the echo.
        QCOMPARE(rig.ecu.memory.value(4048), quint16(1));
    }

    void wrongWriteEchoIsRetriedUntilTheTriesRunOut()
    {
        Rig rig;
        // Makes the ECU answer writes to this location with a wrong value. A reply that does
        // arrive but does not match must count as a failed attempt.
        rig.ecu.badEcho = {4048};
        QList<ReadEvent> events;
        rig.link->OnAfterWriteToECU = [&](TTarnComPort *, qint32 v, bool ok) {
            events.append({v, ok});
        };
        // Three tries give three identical requests but a single event, raised after the last one
        // with ok false.
        QVERIFY(!rig.link->WriteToECU(4048, 3, "ON8", 1));
        QCOMPARE(rig.requests(),
                 (QStringList{"20d00f0100", "20d00f0100", "20d00f0100"})); // value 1 every time
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value, 1);
        QVERIFY(!events[0].ok);
        QVERIFY(rig.link->ECUUpdated()); // set also when the write failed
        QVERIFY(!rig.link->Bussy());
    }

    void silentUnitMakesEveryAttemptTimeOutAndTheReadFail()
    {
        Rig rig;
        rig.port->setStalled(true);
        QList<ReadEvent> events;
        rig.link->OnAfterReadFromECU = [&](TTarnComPort *, qint32 v, bool ok) {
            events.append({v, ok});
        };
        // 42 is 0x2a, so it can be recognised in both requests as 2a00. After the failure the
        // variable must still hold it, because a failed read does not touch the caller's value.
        quint16 value = 42;
        const qint64 started = rig.clock.nowMs();
        QVERIFY(!rig.link->ReadFromECU(4036, 2, "ON8", value));
        // The bound of 1200 ms sits a little under the expected 1320 ms, so it proves two full
        // waits without depending on the exact tick.
        QVERIFY((rig.clock.nowMs() - started) >= 2 * 600); // two matcher time-outs of 660 ms
        QCOMPARE(value, quint16(42));
        QCOMPARE(rig.requests(), (QStringList{"00c40f2a00", "00c40f2a00"}));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value, 42);
        QVERIFY(!events[0].ok);
        QVERIFY(!rig.link->Bussy());
        QVERIFY(
            rig.link->UnitAttached()); // a silent unit is found missing by the next status query
    }

    void lateReplyIsTakenAsTheNextAttemptsReply()
    {
        Rig rig;
        QStringList box;
        rig.link->SetTestBox(&box);
        // The first attempt gives up after about 660 ms and the second would at about 1320, so a
        // reply at 900 ms falls into the second wait. Replies carry no mark of the request they
        // belong to, so the link cannot tell the difference.
        rig.port->queueReply(hex("0500"), 900); // after the first attempt gave up
        // The second request gets no reply of its own, which leaves the late one as the sole
        // source of the value 5.
        rig.port->queueSilence();
        quint16 value = 7;
        QVERIFY(rig.link->ReadFromECU(4036, 4, "ON8", value));
        QCOMPARE(value, quint16(5));
        QCOMPARE(rig.port->requests().size(), 2);
        // One line per attempt; the first shows the value the caller passed in.
        QCOMPARE(box, (QStringList{"Read: 4036=7 1", "Read: 4036=5 2"}));
    }

    void zeroTriesSendsNothingButStillReports_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    // With no tries the loop of attempts has nothing to do, yet the caller still gets false and
    // exactly one event with ok false, so code waiting for the event is not left hanging.
    void zeroTriesSendsNothingButStillReports()
    {
        QFETCH(bool, write);
        Rig rig;
        int events = 0;
        rig.link->OnAfterReadFromECU = [&](TTarnComPort *, qint32, bool ok) {
            QVERIFY(!ok);
            ++events;
        };
        rig.link->OnAfterWriteToECU = [&](TTarnComPort *, qint32 v, bool ok) {
            QCOMPARE(v, 9);
            QVERIFY(!ok);
            ++events;
        };
        quint16 value = 9;
        const bool ok = write ? rig.link->WriteToECU(4036, 0, "ON8", value)
                              : rig.link->ReadFromECU(4036, 0, "ON8", value);
        QVERIFY(!ok);
        QCOMPARE(events, 1);
        QVERIFY(rig.port->written().isEmpty());
        // A write marks the ECU as updated even though nothing was sent; a read leaves the mark
        // clear.
        QCOMPARE(rig.link->ECUUpdated(), write);
        QVERIFY(!rig.link->Bussy());
    }

    // Memory type names must match exactly, including upper case. The check covers reads and
    // writes, since both build a command byte from the name.
    void unknownMemoryTypeRaisesAndLeavesTheLinkIdle_data()
    {
        QTest::addColumn<QString>("memType");
        QTest::addColumn<bool>("write");
        QTest::newRow("lower-case on8, read") << "on8" << false;
        QTest::newRow("lower-case on8, write") << "on8" << true;
        QTest::newRow("empty, read") << "" << false;
        QTest::newRow("ON32, write") << "ON32" << true;
    }
    void unknownMemoryTypeRaisesAndLeavesTheLinkIdle()
    {
        QFETCH(QString, memType);
        QFETCH(bool, write);
        Rig rig;
        int events = 0;
        rig.link->OnAfterReadFromECU = [&](TTarnComPort *, qint32, bool) { ++events; };
        rig.link->OnAfterWriteToECU = [&](TTarnComPort *, qint32, bool) { ++events; };
        quint16 value = 1;
        // The exception must leave before any byte is sent and before an event is raised. Bussy()
        // has to be false afterwards, or later calls would be refused.
        try {
            const bool ok = write ? rig.link->WriteToECU(4048, 4, memType, value)
                                  : rig.link->ReadFromECU(4048, 4, memType, value);
            Q_UNUSED(ok);
            QFAIL("no exception");
        } catch (const ELinkError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Invalid Command issued to ECU"));
        }
        QCOMPARE(events, 0);
        QVERIFY(rig.port->written().isEmpty());
        QVERIFY(!rig.link->Bussy());
        QVERIFY(rig.link->ReadFromECU(4048, 2, "ON8", value)); // the link still works
    }

    void requestsStartedDuringAWaitAreRefusedWithoutDisturbingIt()
    {
        Rig rig;
        // The reply takes 300 ms and the callback runs at 100 ms, so the nested calls land in the
        // middle of the outer read's wait.
        rig.ecu.latencyMs = 300;
        // These start as true so that a callback that never ran makes the test fail instead of
        // passing as four refusals.
        bool innerRead = true, innerWrite = true, innerStart = true, innerErase = true;
        bool bussySeen = false;
        rig.clock.callAfter(100, rig.link.get(), [&] {
            bussySeen = rig.link->Bussy();
            quint16 v = 0;
            innerRead = rig.link->ReadFromECU(4033, 2, "ON8", v);
            innerWrite = rig.link->WriteToECU(4033, 2, "ON8", 2);
            innerStart = rig.link->StartLogRead();
            innerErase = rig.link->EraseLog();
            rig.link->StopGauges(); // must not flush the reply on its way
        });
        quint16 value = 0;
        QVERIFY(rig.link->ReadFromECU(4036, 2, "ON8", value));
        QCOMPARE(value, quint16(5));
        QVERIFY(bussySeen);
        QVERIFY(!innerRead);
        QVERIFY(!innerWrite);
        QVERIFY(!innerStart);
        QVERIFY(!innerErase);
        // Just the outer request may appear on the line; a nested one would mix its bytes with an
        // exchange that still expects a reply.
        QCOMPARE(rig.requests(), QStringList{"00c40f0000"});
        QVERIFY(rig.link->UnitAttached());
    }

    void statusQueryStartedDuringAWaitReportsNoLogger()
    {
        Rig rig;
        rig.ecu.latencyMs = 300;
        // A value the link does not produce, so an untouched string can be told from a real
        // answer.
        QString inner = "unset";
        rig.clock.callAfter(100, rig.link.get(), [&] { rig.link->GetStatusText(2, inner); });
        quint16 value = 0;
        QVERIFY(rig.link->ReadFromECU(4036, 2, "ON8", value));
        QCOMPARE(inner, QString("NO LOGGER"));
        // Unlike a refused read, a status query made during a wait does change state: it detaches
        // the unit, although the outer read still succeeds.
        QVERIFY(!rig.link->UnitAttached());
        QCOMPARE(rig.port->requests().size(), 1);
    }

    void statusQueryLearnsTheRecordLayout_data()
    {
        QTest::addColumn<QList<int>>("enabled");
        QTest::addColumn<QList<int>>("silent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<QList<int>>("locationsRead");
        // Channel c has its enable flag at 4048 + c, so a complete query reads ten locations in
        // ascending order.
        const QList<int> all = {4048, 4049, 4050, 4051, 4052, 4053, 4054, 4055, 4056, 4057};
        QTest::newRow("all ten enabled")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{} << "" << 11 << all;
        // Channel 5 takes two bytes and the others one, so channel 5 alone gives 2 and channels 0
        // and 5 give 3. With no channel enabled the size is not set to 0 but stays at the 4
        // learned before.
        QTest::newRow("only channel 5") << QList<int>{5} << QList<int>{} << "" << 2 << all;
        QTest::newRow("channels 0 and 5") << QList<int>{0, 5} << QList<int>{} << "" << 3 << all;
        QTest::newRow("no channel: size kept") << QList<int>{} << QList<int>{} << "" << 4 << all;
        // A silent location shows up twice because an enable is tried twice. A silent 4049 ends
        // the query at once, while a silent 4048 still lets 4049 be read before it fails.
        QTest::newRow("4049 silent") << QList<int>{0, 1, 2} << QList<int>{4049} << "NO LOGGER" << 4
                                     << QList<int>{4048, 4049, 4049};
        QTest::newRow("4048 silent, 4049 still read")
            << QList<int>{0, 1} << QList<int>{4048} << "NO LOGGER" << 4
            << QList<int>{4048, 4048, 4049};
        // Leaving the channel out would decode every record against a layout the logger
        // does not use: the query fails and stops there.
        QTest::newRow("a later enable silent fails the query")
            << QList<int>{0, 1, 4, 5} << QList<int>{4052} << "NO LOGGER" << 4
            << QList<int>{4048, 4049, 4050, 4051, 4052, 4052};
    }
    void statusQueryLearnsTheRecordLayout()
    {
        QFETCH(QList<int>, enabled);
        QFETCH(QList<int>, silent);
        QFETCH(QString, text);
        QFETCH(int, recordSize);
        QFETCH(QList<int>, locationsRead);
        Rig rig(true, false);
        // A first query on channels 0 to 3 sets a known record size of 4.
        rig.enableOnly({0, 1, 2, 3});
        QCOMPARE(rig.status(), QString());
        QCOMPARE(rig.link->LogRecordSize(), 4);
        // Drops the first query's requests, so that the list of locations compared below belongs
        // to the second query alone.
        rig.port->clearRecord();

        // The enables change before the second query, so a layout left over from the first one can
        // be told from a newly learned one.
        rig.enableOnly(enabled);
        for (int loc : silent)
            rig.silent.insert(quint16(loc));
        StatusLight light;
        rig.link->SetReadStatus(&light);
        QCOMPARE(rig.status(), text);
        QCOMPARE(rig.link->UnitAttached(), text.isEmpty());
        QCOMPARE(light.Lit(), text.isEmpty());
        QCOMPARE(rig.link->LogRecordSize(), recordSize);
        QCOMPARE(rig.locations(), locationsRead);
        // A failed query leaves the layout of the first one.
        for (int c = 0; c < 10; ++c) {
            const bool present = text.isEmpty() ? enabled.contains(c) : c < 4;
            QCOMPARE(rig.link->ChannelPresent(c), quint8(present ? 1 : 0));
        }
    }

    void statusQueryCarriesEachReadsValueIntoTheNextRequest()
    {
        Rig rig(true, false);
        // The two values differ, so the following requests show which read each value field came
        // from: 4049 is asked with 0100 and 4050 with 0200.
        rig.ecu.memory[4048] = 1;
        rig.ecu.memory[4049] = 2;
        QCOMPARE(rig.status(), QString());
        const QStringList r = rig.requests();
        QCOMPARE(r.at(0), QString("00d00f0000"));
        QCOMPARE(r.at(1), QString("00d10f0100")); // value field = 4048's value
        QCOMPARE(r.at(2), QString("00d20f0200"));
        // An enable of 2 is stored but does not make the channel present.
        QCOMPARE(rig.link->ChannelPresent(1), quint8(2));
        // A channel counts when its enable is exactly 1. Channel 1 holds 2 and drops out, taking
        // one byte off the full 11.
        QCOMPARE(rig.link->LogRecordSize(), 10);
    }

    void statusQueryOnAClosedPortSendsNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("data logger") << int(omDatalogger) << "NO LOGGER";
        QTest::newRow("ECU manager") << int(omEcuManager) << "NO ECU";
    }
    void statusQueryOnAClosedPortSendsNothing()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        // The port is closed, so the query has to fail without writing; the mode decides which of
        // the two texts reports it.
        Rig rig(false, true);
        rig.link->SetOperdationMode(TOperationMode(mode));
        QCOMPARE(rig.status(), text);
        QVERIFY(!rig.link->UnitAttached());
        QVERIFY(rig.port->written().isEmpty());
    }

    void ecuManagerStatusIdentifiesTheEcu_data()
    {
        QTest::addColumn<QList<int>>("silent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("locationsRead");
        QTest::newRow("all answer")
            << QList<int>{} << "ECU: 3.1.0.7" << QList<int>{3216, 3217, 3218, 3219};
        // A silent 3216 ends the query after a single try. Silence at a later location does not
        // stop the reading, but the result is still NO ECU and no unit is attached.
        QTest::newRow("3216 silent") << QList<int>{3216} << "NO ECU" << QList<int>{3216};
        QTest::newRow("3217 silent, the rest still read")
            << QList<int>{3217} << "NO ECU" << QList<int>{3216, 3217, 3218, 3219};
    }
    void ecuManagerStatusIdentifiesTheEcu()
    {
        QFETCH(QList<int>, silent);
        QFETCH(QString, text);
        QFETCH(QList<int>, locationsRead);
        Rig rig(true, false);
        rig.link->SetOperdationMode(omEcuManager);
        for (int loc : silent)
            rig.silent.insert(quint16(loc));
        QString out;
        rig.link->GetStatusText(1, out);
        QCOMPARE(out, text);
        QCOMPARE(rig.link->UnitAttached(), silent.isEmpty());
        // The stream is stopped first, one byte at a time.
        QVERIFY(rig.port->written().startsWith(hex("1300000000")));
        QCOMPARE(rig.port->puts().first().size(), 1);
        // Skips the first entry, which is the five-byte stop request and not a memory read.
        QList<int> memoryReads = rig.locations().mid(1);
        QCOMPARE(memoryReads, locationsRead);
        if (silent.isEmpty()) {
            // Unit type and features match the first two numbers of the text, 3.1.0.7.
            QCOMPARE(rig.link->UnitType(), 3);
            QCOMPARE(rig.link->Features(), 1);
        }
    }

    void gaugeStreamRestartsAfterAReadAndItsPacketsAreDecoded()
    {
        Rig rig;
        rig.link->SetOperdationMode(omEcuManager);
        QList<quint16> words;
        rig.link->OnGotDataPacket1 = [&](TTarnComPort *, std::span<const quint16> d) {
            words = QList<quint16>(d.begin(), d.end());
        };
        int lost = 0;
        rig.link->OnLostConnection = [&](TTarnComPort *) { ++lost; };
        quint16 v = 0;
        QVERIFY(rig.link->ReadFromECU(4036, 2, "ON8", v));
        // Clears the read's own bytes, so the comparison below sees just the command that restarts
        // the stream.
        rig.port->clearRecord();
        // One second later the stream is started again.
        QTRY_COMPARE_WITH_TIMEOUT(rig.port->written(), hex("1100000000"), 3000);

        // Eleven values in 15 bytes: four are two bytes wide and seven are one. Wide values have
        // the high byte first, the reverse of memory replies, so 01 02 is 0x0102.
        const QByteArray payload = hex("0102"
                                       "0304"
                                       "0506"
                                       "07"
                                       "08"
                                       "09"
                                       "0a"
                                       "0b"
                                       "0c0d"
                                       "0e"
                                       "0f");
        // Two other bytes come before the start mark, so the matcher has to find the packet inside
        // the stream. The marks are lower case here and upper case in the unfinished packet below.
        rig.port->inject("\x55\xAAsp1" + payload + "ep1");
        QTRY_COMPARE(words.size(), 11);
        QCOMPARE(words, (QList<quint16>{0x0102, 0x0304, 0x0506, 7, 8, 9, 10, 11, 0x0c0d, 14, 15}));

        // A packet that starts and never ends: the connection is reported lost once.
        rig.port->inject(QByteArray("SP1\x01\x02"));
        QTRY_COMPARE_WITH_TIMEOUT(lost, 1, 5000);
        QVERIFY(!rig.link->UnitAttached());
        // Time passes once more to show that the loss is not reported again while the line stays
        // silent.
        rig.clock.advance(200);
        QCOMPARE(lost, 1);
    }

    void dataLoggerModeNeverStartsTheStream()
    {
        Rig rig;
        quint16 v = 0;
        QVERIFY(rig.link->ReadFromECU(4036, 2, "ON8", v));
        rig.port->clearRecord();
        // The restart is due one second after the read, so 1300 ms is enough for it to have run.
        rig.clock.advance(1300); // past the restart timer
        QVERIFY(rig.port->written().isEmpty());
        QVERIFY(rig.port->flushInputCount() > 0); // the restart only flushed
    }

    void unpluggedPortEndsTheWaitAndDetachesTheUnit()
    {
        Rig rig;
        // The reply would take 2000 ms and the port goes away at 100 ms. Four time-outs would last
        // 2640 ms, so a return within 2000 shows that the unplugging ended the wait and stopped
        // the retries.
        rig.ecu.latencyMs = 2000;
        rig.clock.callAfter(100, rig.link.get(), [&] { rig.port->unplug(); });
        const qint64 started = rig.clock.nowMs();
        quint16 v = 0;
        QVERIFY(!rig.link->ReadFromECU(4036, 4, "ON8", v));
        QVERIFY((rig.clock.nowMs() - started) < 2000); // did not sit out four time-outs of 660 ms
        QVERIFY(!rig.link->UnitAttached());
        QVERIFY(!rig.link->Bussy());
        // With the unit detached, a further read is refused as well.
        QVERIFY(!rig.link->ReadFromECU(4036, 4, "ON8", v));
    }

    void changingThePortNumberReopensAndWritesTheTraceOnce()
    {
        Rig rig;
        const QString trace = SerialPortLayer::resolveTraceFile("APRO.TRC");
        const QString log = SerialPortLayer::resolveTraceFile("APRO.Log");
        // Files left by an earlier run could satisfy the checks below, so both are removed first.
        QFile::remove(trace);
        QFile::remove(log);
        quint16 v = 0;
        QVERIFY(rig.link->ReadFromECU(4036, 2, "ON8", v));
        // Changing the number on an open port closes it once and opens the new device. The read
        // made beforehand gives the trace files their content.
        QVERIFY(rig.link->SetComPortNum(2));
        QVERIFY(rig.link->ComPortOpen());
        QCOMPARE(rig.port->openedDevices().last(), SerialPortLayer::deviceForPortNumber(2));
        QCOMPARE(rig.port->closeCount(), 1);
        QFile t(trace);
        QVERIFY(t.open(QIODevice::ReadOnly));
        const QByteArray traceText = t.readAll();
        // The trace groups bytes by direction, five sent and then two received, while the log has
        // one entry per put, so the location appears there by itself as two bytes.
        QVERIFY2(traceText.contains("T 00 C4 0F 00 00\nR 05 00\n"), traceText.constData());
        QFile l(log);
        QVERIFY(l.open(QIODevice::ReadOnly));
        QVERIFY(l.readAll().contains("Put 2: C4 0F"));
    }

    void closingThroughComPortOpenDetachesTheUnit()
    {
        Rig rig;
        // Closing must also drop the unit, since memory calls are allowed by whether a unit is
        // attached.
        QVERIFY(rig.link->SetComPortOpen(false));
        QVERIFY(!rig.link->UnitAttached());
        QVERIFY(!rig.link->ComPortOpen());
    }
};

QTEST_GUILESS_MAIN(TestTarnComPort)
#include "tst_TarnComPort.moc"
