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
