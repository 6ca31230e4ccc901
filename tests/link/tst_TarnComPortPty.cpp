// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/EcuProcess.h"

#include "ecusim/EcuSimulator.h"
#include "link/TarnComPort.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

using namespace tq;
using tq::testing::EcuProcess;

namespace {
const QString kOn8 = QStringLiteral("ON8");

// A far end on a pseudo-terminal of our own, for timings the virtual ECU does not make: it
// answers every 5-byte request with an 11-byte record, paced as 19200 baud carries it (the
// request's own bytes first). Record n (from 1) holds the byte n eleven times; record
// pausedRecord stops for pauseMs after its first pauseAfter bytes.
class PacedRecordSource {
public:
    PacedRecordSource(int pausedRecord, int pauseAfter, int pauseMs)
        : m_pausedRecord(pausedRecord), m_pauseAfter(pauseAfter), m_pauseMs(pauseMs)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_device = QString::fromLocal8Bit(::ptsname(m_master));
        if (!m_device.isEmpty())
            m_thread = std::thread([this] { serve(); });
    }
    ~PacedRecordSource()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
    }
    QString device() const { return m_device; }
    static QByteArray record(int n) { return QByteArray(RecordBytes, char(n)); }

private:
    static constexpr int RecordBytes = 11;
    static constexpr auto ByteTime = std::chrono::microseconds(521);

    void serve()
    {
        int pending = 0; // request bytes received towards the next request
        int served = 0;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char in[64];
            const ssize_t n = ::read(m_master, in, sizeof in);
            if (n <= 0)
                continue;
            pending += int(n);
            for (; pending >= 5; pending -= 5) {
                ++served;
                std::this_thread::sleep_for(5 * ByteTime);
                const QByteArray bytes = record(served);
                for (int i = 0; i < RecordBytes; ++i) {
                    if (served == m_pausedRecord && i == m_pauseAfter)
                        std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
                    (void)!::write(m_master, bytes.constData() + i, 1);
                    std::this_thread::sleep_for(ByteTime);
                }
            }
        }
    }

    int m_pausedRecord;
    int m_pauseAfter;
    int m_pauseMs;
    int m_master = -1;
    QString m_device;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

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

    void recordThatPausesMidwayStillArrives()
    {
        // Enough paced records for the link to know the line paced, then one that stops
        // after five bytes for longer than a record takes. However the link gathers a
        // record's bytes, it must then wait for what is still missing, not for more.
        PacedRecordSource source(8, 5, 40);
        QVERIFY(!source.device().isEmpty());
        TTarnComPort port;
        QVERIFY(port.SerialPort()->setDevicePath(source.device()));
        QVERIFY2(port.SetComPortOpen(true), qPrintable(port.SerialPort()->errorString()));
        port.SetUnitAttached(true);
        QVERIFY(port.StartLogRead());
        QCOMPARE(port.RxBuffer(), PacedRecordSource::record(1));
        for (int n = 2; n <= 10; ++n) {
            QVERIFY2(port.ReadNextLogRecord(), qPrintable(QString::number(n)));
            QCOMPARE(port.RxBuffer(), PacedRecordSource::record(n));
        }
        port.FinishLogRead();
        QCOMPARE(port.NoisyLogRecords(), std::vector<int>{});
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
