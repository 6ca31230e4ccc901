// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/EcuProcess.h"

#include "ecusim/EcuSimulator.h"
#include "link/TarnComPort.h"

#include <QTest>

using namespace tq;
using tq::testing::EcuProcess;

namespace {
const QString kOn8 = QStringLiteral("ON8");

// A link in logger mode on the virtual ECU's pseudo-terminal, with its status query run.
struct PtyLink {
    explicit PtyLink(EcuProcess &ecu)
    {
        const QString dev = ecu.device();
        QVERIFY(!dev.isEmpty());
        QVERIFY(port.SerialPort()->setDevicePath(dev));
        QVERIFY2(port.SetComPortOpen(true), qPrintable(port.SerialPort()->errorString()));
        port.GetStatusText(2, status);
    }
    TTarnComPort port;
    QString status;
};
} // namespace

class TestTarnComPortPty : public QObject {
    Q_OBJECT
private slots:
    void statusQueryFindsTheUnitAndLearnsTheLayout()
    {
        EcuProcess ecu({"--set", "4049=0", "--set", "4057=0"});
        PtyLink link(ecu);
        QCOMPARE(link.status, QString());
        QVERIFY(link.port.UnitAttached());
        QCOMPARE(link.port.LogRecordSize(), 9);
        QCOMPARE(link.port.ChannelPresent(1), quint8(0));
        QCOMPARE(link.port.ChannelPresent(5), quint8(1));
    }

    void memoryWriteReadsBack()
    {
        EcuProcess ecu({});
        PtyLink link(ecu);
        QVERIFY(link.port.WriteToECU(4035, 2, kOn8, 30));
        quint16 value = 0;
        QVERIFY(link.port.ReadFromECU(4035, 2, kOn8, value));
        QCOMPARE(value, quint16(30));
        QVERIFY(link.port.ReadFromECU(3219, 2, kOn8, value));
        QCOMPARE(value, quint16(7));
    }

    void fullDownloadEndsAfterTwoBlankRecords()
    {
        EcuProcess ecu({"--records", "120", "--seed", "4"});
        PtyLink link(ecu);
        EcuSimulator::Options o;
        o.records = 120;
        o.seed = 4;
        const EcuSimulator served(o);

        QVERIFY(link.port.StartLogRead());
        int records = 0;
        while (!link.port.LogReadFinished()) {
            if (!link.port.LogRecordEmpty()) {
                const auto expected = served.expectedChannelValues(records);
                for (int c = 0; c < 10; ++c)
                    QCOMPARE(link.port.GetChannelValue(c), expected[std::size_t(c)]);
            }
            ++records;
            QVERIFY(link.port.ReadNextLogRecord());
        }
        QCOMPARE(records, 121); // 120 records and the first blank one
    }

    void eraseLeavesABlankLogger()
    {
        EcuProcess ecu({"--records", "30"});
        PtyLink link(ecu);
        QVERIFY(link.port.EraseLog());
        QVERIFY(link.port.StartLogRead());
        QVERIFY(link.port.LogRecordEmpty());
        QVERIFY(!link.port.LogReadFinished());
        QVERIFY(link.port.ReadNextLogRecord());
        QVERIFY(link.port.LogReadFinished());
    }

    void stalledUnitTimesOut()
    {
        EcuProcess ecu({"--records", "30", "--stall-after", "5"});
        PtyLink link(ecu);
        QVERIFY(link.port.StartLogRead());
        for (int i = 1; i < 5; ++i)
            QVERIFY(link.port.ReadNextLogRecord());
        const qint32 last = link.port.GetChannelValue(0);
        QVERIFY(!link.port.ReadNextLogRecord());
        QCOMPARE(link.port.GetChannelValue(0), last); // the previous record stays current
        QVERIFY(!link.port.Bussy());
    }
};

QTEST_GUILESS_MAIN(TestTarnComPortPty)
#include "tst_TarnComPortPty.moc"
