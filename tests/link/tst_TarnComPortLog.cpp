// SPDX-License-Identifier: GPL-3.0-or-later
// The logger protocol: commands, record layouts, end of the log, erase.
#include "LinkTestSupport.h"

#include <QTest>

using namespace linktest;

namespace {

// Checks the download of logged records: the three log commands, unpacking by the learned layout,
// detection of the log's end, and erasing. A status query has to come first, because it attaches
// the unit and learns which channels a record holds. StartLogRead then fetches the first record
// and ReadNextLogRecord a further one per call, and the caller looks at LogRecordEmpty and
// GetChannelValue in between until LogReadFinished. The model ECU serves the records listed in the
// rig and blank ones after them. As with memory access, one exchange runs at a time.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Tests that need a particular layout use Rig(true, false), enable channels and run the status
// query themselves; the others take the default rig, whose records are 11 bytes long.
class TestTarnComPortLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinEnvironment(); }

    void logCommandsRepeatTheCommandByte_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("request");
        // A log request has the five-byte shape of a memory request, with the command byte also
        // standing in the low byte of both words: 41, then 41 00 and 41 00... read in line order
        // as 41 00 41 00 41.
        QTest::newRow("start") << 0 << "4100410041";
        QTest::newRow("next") << 1 << "4200420042";
        QTest::newRow("erase") << 2 << "4000400040";
    }
    void logCommandsRepeatTheCommandByte()
    {
        QFETCH(int, command);
        QFETCH(QString, request);
        Rig rig;
        bool ok = false;
        switch (command) {
        case 0:
            ok = rig.link->StartLogRead();
            break;
        case 1:
            ok = rig.link->ReadNextLogRecord();
            break;
        default:
            ok = rig.link->EraseLog();
        }
        QVERIFY(ok);
        QCOMPARE(rig.requests(), QStringList{request});
        const QList<QByteArray> puts = rig.port->puts();
        QCOMPARE(puts.size(), 3); // 1, 2 and 2 bytes
        QCOMPARE(puts[0].size(), 1);
        QCOMPARE(puts[1].size(), 2);
        QVERIFY(!rig.link->Bussy());
    }

    void logCommandsAreRefusedWithoutAUnit()
    {
        // The port is open but no status query has been made, so it is the absent unit that causes
        // the refusal.
        Rig rig(true, false);
        QVERIFY(!rig.link->StartLogRead());
        QVERIFY(!rig.link->ReadNextLogRecord());
        QVERIFY(!rig.link->EraseLog());
        QVERIFY(rig.port->written().isEmpty());
    }

    void recordIsUnpackedByTheLearnedLayout_data()
    {
        QTest::addColumn<QList<int>>("enabled");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QList<int>>("values"); // channels 0 to 10
        // Bytes are handed out in channel order. 0a to 32 give 10 to 50, channel 5 takes 01 2c as
        // 0x012c = 300 with the high byte first, and the rest fill channels 6 to 9. Channel 10 has
        // no data and reads as -1.
        QTest::newRow("all ten channels")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << hex("0a141e2832012c3c46505a")
            << QList<int>{10, 20, 30, 40, 50, 300, 60, 70, 80, 90, -1};
        // Disabled channels take no space: 12 is channel 0 and the next two bytes, 00 64, are
        // channel 5 with the value 100.
        QTest::newRow("channels 0 and 5")
            << QList<int>{0, 5} << hex("120064")
            << QList<int>{18, -1, -1, -1, -1, 100, -1, -1, -1, -1, -1};
        QTest::newRow("only channel 5") << QList<int>{5} << hex("0102")
                                        << QList<int>{-1, -1, -1, -1, -1, 258, -1, -1, -1, -1, -1};
        QTest::newRow("channels 8 and 9") << QList<int>{8, 9} << hex("5a01")
                                          << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, 90, 1, -1};
    }
    void recordIsUnpackedByTheLearnedLayout()
    {
        QFETCH(QList<int>, enabled);
        QFETCH(QByteArray, record);
        QFETCH(QList<int>, values);
        Rig rig(true, false);
        rig.enableOnly(enabled);
        QCOMPARE(rig.status(), QString());
        // Checks the test data too: a record of another length would not fit the layout just
        // learned.
        QCOMPARE(rig.link->LogRecordSize(), record.size());
        rig.ecu.records = {record};
        rig.ecu.splitReplies = true; // one byte per read of the line
        QVERIFY(rig.link->StartLogRead());
        for (int c = 0; c <= 10; ++c)
            QCOMPARE(rig.link->GetChannelValue(c), values[c]);
        QCOMPARE(rig.link->GetChannelValue(-1), -1);
        // There are 128 slots, so 128 is the first index past the end. Indexes outside the range
        // give -1, the same as an absent channel.
        QCOMPARE(rig.link->GetChannelValue(128), -1);
        QVERIFY(!rig.link->LogRecordEmpty());
    }

    void twoEmptyRecordsInARowEndTheLog_data()
    {
        QTest::addColumn<QList<int>>("enabled");
        QTest::addColumn<QString>("records");  // d = data, f = all 0xFF
        QTest::addColumn<QString>("empty");    // after each record: 1 = LogRecordEmpty
        QTest::addColumn<QString>("finished"); // after each record: 1 = LogReadFinished
        const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        // The blank at the third place is followed by data, which starts the count again. The log
        // therefore ends at the sixth record, the second blank in a row, and not at the fifth.
        QTest::newRow("blank between data") << all << "ddfdff"
                                            << "001011"
                                            << "000001";
        QTest::newRow("first record blank") << all << "fd"
                                            << "10"
                                            << "00";
        // The records hold 0x10 bytes, yet with no channel to unpack they count as empty, so the
        // second one ends the log.
        QTest::newRow("no channel enabled: every record is empty") << QList<int>{} << "dd"
                                                                   << "11"
                                                                   << "01";
    }
    void twoEmptyRecordsInARowEndTheLog()
    {
        QFETCH(QList<int>, enabled);
        QFETCH(QString, records);
        QFETCH(QString, empty);
        QFETCH(QString, finished);
        Rig rig(true, false);
        rig.enableOnly(enabled);
        QCOMPARE(rig.status(), QString());
        const int size = rig.link->LogRecordSize();
        for (QChar kind : records)
            rig.ecu.records << (kind == u'd' ? QByteArray(size, '\x10') : QByteArray(size, '\xFF'));
        QString gotEmpty, gotFinished;
        for (int i = 0; i < records.size(); ++i) {
            // The first record comes from the start command and the later ones from the next
            // command, which keeps the count of blanks running across calls.
            QVERIFY(i == 0 ? rig.link->StartLogRead() : rig.link->ReadNextLogRecord());
            gotEmpty += rig.link->LogRecordEmpty() ? u'1' : u'0';
            gotFinished += rig.link->LogReadFinished() ? u'1' : u'0';
        }
        QCOMPARE(gotEmpty, empty);
        QCOMPARE(gotFinished, finished);
    }

    void startClearsTheEndOfLogState()
    {
        Rig rig;
        rig.ecu.records = {}; // an erased logger: every record blank
        QVERIFY(rig.link->StartLogRead());
        QVERIFY(rig.link->ReadNextLogRecord());
        QVERIFY(rig.link->LogReadFinished());
        rig.ecu.records = {QByteArray(11, '\x01')};
        // A new start must forget the two blanks; otherwise a caller looping until LogReadFinished
        // would stop before its first record.
        QVERIFY(rig.link->StartLogRead());
        QVERIFY(!rig.link->LogReadFinished());
        QVERIFY(!rig.link->LogRecordEmpty());
    }

    void missingRecordTimesOutAndKeepsThePreviousOne()
    {
        Rig rig;
        rig.ecu.records = {hex("0a141e2832012c3c46505a")};
        QVERIFY(rig.link->StartLogRead());
        // From here the port delivers nothing, so the second request runs into its time-out.
        rig.port->setStalled(true);
        QVERIFY(!rig.link->ReadNextLogRecord());
        // The failed call keeps the old values, so callers must look at the return value; the
        // channels alone do not show that no new record came.
        QCOMPARE(rig.link->GetChannelValue(5), 300);
        QVERIFY(!rig.link->LogRecordEmpty());
        QVERIFY(!rig.link->Bussy());
        QCOMPARE(rig.port->requests().size(), 2); // not retried
    }

    void fullDownloadReadsEveryRecordUntilTwoBlanks()
    {
        Rig rig(true, false);
        QCOMPARE(rig.status(), QString());
        rig.port->clearRecord();
        for (int i = 0; i < 40; ++i) {
            QByteArray r(11, char(i));
            // Bytes 5 and 6 form channel 5. The high byte is 0 for rows below 256, so the channel
            // equals three times the row, 117 for the last row, 39.
            r[5] = char(i >> 8);
            r[6] = char(i * 3);
            rig.ecu.records << r;
        }
        int rows = 0;
        QVERIFY(rig.link->StartLogRead());
        // The current record is examined before the next one is requested, since a new record
        // replaces the values. Blank ones are skipped but still move the loop towards its end.
        while (!rig.link->LogReadFinished()) {
            if (!rig.link->LogRecordEmpty()) {
                QCOMPARE(rig.link->GetChannelValue(0), rows);
                QCOMPARE(rig.link->GetChannelValue(5), (rows * 3) & 0xFF);
                ++rows;
            }
            QVERIFY(rig.link->ReadNextLogRecord());
        }
        QCOMPARE(rows, 40);
        // 40 data records and the two blanks that end the log, with no request after them.
        QCOMPARE(rig.port->requests().size(), 42);
    }

    void eachRecordAddsOneDebugLineWhenATestBoxIsSet()
    {
        Rig rig(true, false);
        rig.enableOnly({0, 5});
        QCOMPARE(rig.status(), QString());
        QStringList box;
        rig.link->SetTestBox(&box);
        rig.ecu.records = {hex("0cff07")};
        QVERIFY(rig.link->StartLogRead());
        // The line lists the raw bytes, not channel values: channel 5 is made of ff 07 but appears
        // as 255 and 7.
        QCOMPARE(box, QStringList{"Pk 1- 0=12 1=255 2=7 "});
        QVERIFY(rig.link->EraseLog());
        // Record and erase lines share one running number, so this one is 2.
        QCOMPARE(box.last(), QString("Log Pk 2- 0=0 1=0 "));
        QCOMPARE(box.size(), 2);
    }

    void eraseReportsTheReply()
    {
        Rig rig;
        QList<quint16> got;
        rig.link->OnGotLogPacket2 = [&](TTarnComPort *, std::span<const quint16> d) {
            QCOMPARE(d.size(), std::size_t(128));
            got = {d[0], d[1]};
        };
        rig.port->queueReply(hex("aa55"), 20);
        QVERIFY(rig.link->EraseLog());
        // The two reply bytes stay separate values in the first two slots and are not joined into
        // a word.
        QCOMPARE(got, (QList<quint16>{0xAA, 0x55}));
        rig.port->setStalled(true);
        QVERIFY(!rig.link->EraseLog());
        QVERIFY(!rig.link->Bussy());
    }

    void recordEventCarriesAllSlots()
    {
        Rig rig;
        int calls = 0;
        rig.link->OnGotLogPacket1 = [&](TTarnComPort *l, std::span<const quint16> d) {
            ++calls;
            QCOMPARE(d.size(), std::size_t(128));
            QCOMPARE(d[5], quint16(300));
            // Slots without data are 0 in the event, whereas GetChannelValue gives -1 for the same
            // channel.
            QCOMPARE(d[10], quint16(0));
            QVERIFY(l->Bussy());
        };
        rig.ecu.records = {hex("0a141e2832012c3c46505a")};
        QVERIFY(rig.link->StartLogRead());
        QCOMPARE(calls, 1);
    }

    void readStartedDuringARecordWaitIsRefused()
    {
        Rig rig;
        rig.ecu.latencyMs = 200;
        // Starts as true so that a callback that did not run fails the check below.
        bool inner = true;
        rig.clock.callAfter(50, rig.link.get(), [&] {
            quint16 v = 0;
            inner = rig.link->ReadFromECU(4036, 2, "ON8", v);
            rig.link->StopGauges(); // would disable the record matcher mid-wait
        });
        rig.ecu.records = {hex("0a141e2832012c3c46505a")};
        QVERIFY(rig.link->StartLogRead());
        QVERIFY(!inner);
        QCOMPARE(rig.link->GetChannelValue(0), 10);
        QCOMPARE(rig.port->requests().size(), 1);
    }

    void waitEndsAtTheTimeOutWhenAGaugePacketWasHalfReceived_data()
    {
        QTest::addColumn<bool>("erase");
        QTest::newRow("next record") << false;
        QTest::newRow("erase") << true;
    }
    void waitEndsAtTheTimeOutWhenAGaugePacketWasHalfReceived()
    {
        QFETCH(bool, erase);
        Rig rig;
        rig.link->SetOperdationMode(omEcuManager);
        quint16 v = 0;
        // In this mode the stream restarts about a second after a read, and that restart is what
        // makes the link listen for gauge packets.
        QVERIFY(rig.link->ReadFromECU(4036, 2, "ON8", v));
        rig.port->clearRecord();
        QTRY_COMPARE_WITH_TIMEOUT(rig.port->written(), hex("1100000000"), 3000); // stream on
        rig.port->inject(QByteArray("SP1\x01\x02")); // a gauge packet begins, then silence
        // Lets the link take in the partial packet before the log command begins, so its wait
        // starts with a gauge packet still open.
        rig.clock.advance(100);
        rig.port->setStalled(true);
        // A safety net so that a hang fails the test instead of stopping the run.
        rig.clock.callAfter(8000, rig.link.get(), [&] { (void)rig.link->SetComPortOpen(false); });
        const qint64 started = rig.clock.nowMs();
        const bool answered = erase ? rig.link->EraseLog() : rig.link->ReadNextLogRecord();
        const qint64 waited = (rig.clock.nowMs() - started);
        QVERIFY(!answered);
        // Shows that the wait ended by itself: the safety net would have closed the port.
        QVERIFY(rig.link->ComPortOpen());
        // The record and erase replies time out after 12 ticks (660 ms).
        QVERIFY2(waited >= 600 && waited < 2000, qPrintable(QString::number(waited)));
    }

    void delayedRestartWaitsForTheExchangeInProgress()
    {
        Rig rig; // its status query scheduled a restart one second ahead
        // The erase starts at 650 ms and its reply comes 600 ms later, at about 1250, so the
        // restart due near 1000 falls inside the wait.
        rig.ecu.latencyMs = 600;
        // Stays at -1 until the callback has finished, which is what the wait below looks for.
        int flushesDuringErase = -1;
        int after = 0;
        bool erased = false;
        rig.clock.callAfter(650, rig.link.get(), [&] {
            const int before = rig.port->flushInputCount();
            erased = rig.link->EraseLog(); // waits across the restart time
            after = rig.port->flushInputCount();
            flushesDuringErase = after - before;
        });
        QTRY_VERIFY_WITH_TIMEOUT(flushesDuringErase >= 0, 5000);
        QVERIFY(erased);
        // A restart flushes the input and could discard the reply on its way, so it has to hold
        // off until the erase is over.
        QCOMPARE(flushesDuringErase, 1); // only the erase's own flush
        QTRY_VERIFY_WITH_TIMEOUT(rig.port->flushInputCount() > after, 3000); // restart ran later
    }
};

QTEST_GUILESS_MAIN(TestTarnComPortLog)
#include "tst_TarnComPortLog.moc"
