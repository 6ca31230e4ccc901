// SPDX-License-Identifier: GPL-3.0-or-later
// Stray bytes on the line: a reply is taken once, an exchange that receives more bytes than its
// reply is noisy, noisy memory reads are repeated, and noisy records are counted.
#include "LinkTestSupport.h"

#include <QTest>

using namespace linktest;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

const QByteArray kStray = hex("55aa0d");

} // namespace

class TestLinkNoise : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinEnvironment(); }

    // Rate 5 is stored at 4036. Replies listed here come first; later tries get the unit's own.
    void noisyReadIsRepeatedWithTheSameRequest_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("requests");
        QTest::newRow("clean") << QList<QByteArray>{} << true << 5 << 1;
        QTest::newRow("stray bytes after the reply")
            << QList<QByteArray>{hex("0500") + kStray} << true << 5 << 2;
        QTest::newRow("stray bytes before the reply")
            << QList<QByteArray>{kStray + hex("0500")} << true << 5 << 2;
        QTest::newRow("one stray byte") << QList<QByteArray>{hex("050000")} << true << 5 << 2;
        // Which two bytes were the reply cannot be known: no value is made up.
        QTest::newRow("every try noisy")
            << QList<QByteArray>{hex("0500") + kStray, kStray + hex("0500")} << false << 1234 << 2;
    }
    void noisyReadIsRepeatedWithTheSameRequest()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(bool, ok);
        QFETCH(int, value);
        QFETCH(int, requests);
        Rig rig;
        for (const QByteArray &r : replies)
            rig.port->queueReply(r);
        quint16 v = 1234;
        QCOMPARE(rig.link->ReadFromECU(4036, 2, "ON8", v), ok);
        QCOMPARE(int(v), value);
        QCOMPARE(rig.requests(), QStringList(requests, "00c40fd204"));
        QCOMPARE(rig.link->NoisyExchanges(), qint64(replies.size()));
        // The dispatch log written with the trace files names each retry's cause.
        QCOMPARE(rig.port->logEntries().filter("Noisy read of 4036").size(), replies.size());
    }

    void aLatePacketNeverReplacesTheReply()
    {
        Rig rig;
        // A second pair of bytes follows the reply a moment later and completes the re-armed
        // reply matcher: it is discarded, and the read, having had more bytes than its reply,
        // cannot be trusted with one try.
        rig.port->queueReply(FakeReply{{hex("0500"), 0}, {hex("3412"), 1}});
        quint16 v = 0;
        QVERIFY(!rig.link->ReadFromECU(4036, 1, "ON8", v));
        QCOMPARE(rig.link->StrayPackets(), qint64(1));
        QCOMPARE(rig.link->RxBuffer(), hex("0500"));
        QCOMPARE(int(v), 0);
    }

    void noisyWriteIsDoneWhenItsEchoMatches_data()
    {
        QTest::addColumn<QByteArray>("firstEcho");
        QTest::addColumn<int>("requests");
        QTest::newRow("stray bytes after a right echo") << hex("0700") + kStray << 1;
        QTest::newRow("stray bytes before the echo") << kStray + hex("0700") << 2;
    }
    void noisyWriteIsDoneWhenItsEchoMatches()
    {
        QFETCH(QByteArray, firstEcho);
        QFETCH(int, requests);
        Rig rig;
        rig.port->queueReply(firstEcho);
        QVERIFY(rig.link->WriteToECU(4036, 4, "ON8", 7));
        QCOMPARE(rig.requests(), QStringList(requests, "20c40f0700"));
    }

    // Records 2 and 4 arrive with stray bytes after and before them; record 4 is shifted.
    void noisyRecordsAreCountedByTheirExchange()
    {
        Rig rig;
        for (int i = 1; i <= 5; ++i)
            rig.ecu.records << QByteArray(11, char(i));
        int logRequests = 0;
        rig.port->setResponder([&](const QByteArray &request) -> FakeReply {
            FakeReply reply = rig.ecu.answer(request);
            if ((quint8(request[0]) & 0x40) && !reply.isEmpty()) {
                ++logRequests;
                if (logRequests == 2)
                    reply.back().bytes += kStray;
                if (logRequests == 4)
                    reply.front().bytes.prepend(kStray);
            }
            return reply;
        });
        QList<int> firstChannel;
        QVERIFY(rig.link->StartLogRead());
        while (!rig.link->LogReadFinished()) {
            firstChannel << rig.link->GetChannelValue(0);
            QVERIFY(rig.link->ReadNextLogRecord());
        }
        rig.link->FinishLogRead();
        QCOMPARE(rig.link->NoisyLogRecords(), std::vector<int>({2, 4}));
        // The stray packet after record 2 did not replace it; record 4 was shifted.
        QCOMPARE(firstChannel, QList<int>({1, 2, 3, 0x55, 5, 255}));
        QCOMPARE(rig.port->requests().size(), 7);
        // A new log read starts a new count.
        QVERIFY(rig.link->StartLogRead());
        rig.link->FinishLogRead();
        QVERIFY(rig.link->NoisyLogRecords().empty());
    }

    // The status query's reads of the channel enables, 4052 (throttle) scripted a try at a
    // time: c clean, b stray bytes before the reply, a after it, s silent. A noisy try is
    // repeated up to five tries in all, a silent one keeps the two tries of a line without a
    // unit; only a clean reply sets a flag, and a query that cannot read an enable cleanly
    // fails without touching the layout the downloads use.
    void statusQueryNeverGuessesTheLayout_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("noiseOnly");
        QTest::newRow("clean") << "c" << true << 1 << false;
        QTest::newRow("one noisy try") << "bc" << true << 2 << false;
        QTest::newRow("four noisy tries") << "babac" << true << 5 << false;
        QTest::newRow("five noisy tries") << "babab" << false << 5 << true;
        QTest::newRow("silent twice") << "ss" << false << 2 << false;
        QTest::newRow("noise between silences") << "sbs" << false << 3 << false;
        QTest::newRow("noise and one silence") << "sbac" << true << 4 << false;
    }
    void statusQueryNeverGuessesTheLayout()
    {
        QFETCH(QString, script);
        QFETCH(bool, found);
        QFETCH(int, reads);
        QFETCH(bool, noiseOnly);
        Rig rig(true, false);
        rig.enableOnly({0, 1, 2, 3}); // a first query learns a record of 4 bytes
        QCOMPARE(rig.status(), QString());
        rig.enableOnly({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        int tries = 0;
        rig.port->setResponder([&](const QByteArray &request) -> FakeReply {
            const int location = quint8(request[1]) | quint8(request[2]) << 8;
            FakeReply reply = rig.ecu.answer(request);
            if (location != 4052 || tries >= script.size())
                return reply;
            switch (script[tries++].toLatin1()) {
            case 's':
                return {};
            case 'b':
                reply.front().bytes.prepend(kStray);
                break;
            case 'a':
                reply.back().bytes += kStray;
                break;
            default:
                break;
            }
            return reply;
        });
        rig.port->clearRecord();
        QCOMPARE(rig.status(), found ? QString() : QString("NO LOGGER"));
        QCOMPARE(rig.link->UnitAttached(), found);
        QCOMPARE(rig.locations().count(4052), reads);
        QCOMPARE(rig.link->StatusFailedByNoise(), noiseOnly);
        QCOMPARE(rig.link->LogRecordSize(), found ? 11 : 4);
        for (int c = 0; c < 10; ++c)
            QCOMPARE(rig.link->ChannelPresent(c), quint8(found || c < 4 ? 1 : 0));
        // Nothing after a failed enable is read: the query has failed already.
        QCOMPARE(rig.locations().contains(4053), found);
    }

    void cleanDownloadHasNoNoisyRecord()
    {
        Rig rig;
        rig.ecu.records = {QByteArray(11, '\x01'), QByteArray(11, '\x02')};
        QVERIFY(rig.link->StartLogRead());
        while (!rig.link->LogReadFinished())
            QVERIFY(rig.link->ReadNextLogRecord());
        rig.link->FinishLogRead();
        QVERIFY(rig.link->NoisyLogRecords().empty());
        QCOMPARE(rig.link->NoisyExchanges(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestLinkNoise)
#include "tst_LinkNoise.moc"
