// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/QtSerialPortLayer.h"
#include "support/FakeSerialPort.h"
#include "support/ManualClock.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace tq;

// Exercises the serial port layer without hardware: naming of devices, choice of the device to
// open, error texts, scripted replies and the bounded trace. The tests drive FakeSerialPort, with
// one QtSerialPortLayer opened on a path that does not exist. Where timing matters, a ManualClock
// is set on the port before opening, and replies then arrive as the test advances that clock, so
// delays are exact and cost no real time.
class TestSerialPortLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void portNumbersNameTheSystemsSerialPorts()
    {
#ifdef Q_OS_WIN
        QCOMPARE(SerialPortLayer::deviceForPortNumber(1), QString("COM1"));
        QCOMPARE(SerialPortLayer::deviceForPortNumber(15), QString("COM15"));
#else
        // Port numbers start at 1 but these device names start at 0, so the number drops by one:
        // 15 gives ttyS14. On Windows the number is used unchanged.
        QCOMPARE(SerialPortLayer::deviceForPortNumber(1), QString("/dev/ttyS0"));
        QCOMPARE(SerialPortLayer::deviceForPortNumber(15), QString("/dev/ttyS14"));
#endif
    }

    void devicePathWinsOverThePortNumber()
    {
        FakeSerialPort port;
        (void)port.setPortNumber(1);
        // Both settings are accepted; the conflict is settled at open, where openDevice() shows
        // the path was taken and not port 3.
        QVERIFY(port.setPortNumber(3));
        QVERIFY(port.setDevicePath("/dev/pts/7"));
        QVERIFY(port.open());
        QCOMPARE(port.openDevice(), QString("/dev/pts/7"));
    }

    void portZeroAsksTheChooser_data()
    {
        QTest::addColumn<bool>("hasChooser");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no chooser") << false << "" << false;
        QTest::newRow("chooser cancelled") << true << "" << false;
        QTest::newRow("port chosen") << true << "/dev/ttyUSB0" << true;
    }
    void portZeroAsksTheChooser()
    {
        QFETCH(bool, hasChooser);
        QFETCH(QString, choice);
        QFETCH(bool, opens);
        FakeSerialPort port;
        // Captured by reference, so the count covers both opens below. The chooser must run once
        // at the first open and not again after a close.
        int asked = 0;
        if (hasChooser)
            port.setPortChooser([&] {
                ++asked;
                return choice;
            });
        QCOMPARE(port.open(), opens);
        QCOMPARE(asked, hasChooser ? 1 : 0);
        if (opens) {
            QCOMPARE(port.openDevice(), choice);
            port.close();
            QVERIFY(port.open()); // the choice is kept
            QCOMPARE(asked, 1);
        } else {
            QVERIFY(port.errorString().contains("No serial port selected"));
        }
    }

    void failedOpenSaysWhy()
    {
        FakeSerialPort fake;
        (void)fake.setPortNumber(1);
        fake.setOpenError("Access denied");
        QVERIFY(!fake.open());
        QCOMPARE(fake.errorString(), QString("Access denied"));

        // The real layer needs no device here: a missing path makes the system refuse the open,
        // and the error text must name that path.
        QtSerialPortLayer real;
        QVERIFY(real.setDevicePath("/nonexistent/tq-serial-device"));
        QVERIFY(!real.open());
        QVERIFY(real.errorString().contains("/nonexistent/tq-serial-device"));
        QVERIFY(!real.isOpen());
    }

    void operationsOnAClosedPortFail()
    {
        FakeSerialPort port;
        (void)port.setPortNumber(1);
        QVERIFY(!port.put("\x01"));
        QVERIFY(!port.flushInput());
        QVERIFY(!port.flushOutput());
        QVERIFY(port.written().isEmpty());
    }

    void fakeRecordsWritesAndDeliversScriptedRepliesInPieces()
    {
        ManualClock clock;
        FakeSerialPort port;
        port.setClock(clock);
        (void)port.setPortNumber(1);
        QVERIFY(port.open());
        // Each piece has its own delay in milliseconds: one byte at 0, two more at 30.
        port.queueReply({{"\x01", 0}, {"\x02\x03", 30}});
        QSignalSpy arrived(&port, &SerialPortLayer::bytesArrived);
        // The length is given because the data starts with a zero byte, where a plain literal
        // would be taken to end.
        QVERIFY(port.put(QByteArrayView("\x00\xC4", 2)));
        QVERIFY(port.put(QByteArrayView("\x0F\x00\x00", 3)));
        // Two puts of 2 and 3 bytes form one five-byte request, and completing it releases the
        // queued reply.
        QCOMPARE(port.requests().size(), 1);
        QCOMPARE(port.written(), QByteArray("\x00\xC4\x0F\x00\x00", 5));
        QCOMPARE(arrived.count(), 0); // replies come from the event loop
        clock.advance(0);
        QCOMPARE(arrived.count(), 1);
        // Stopping at 29 ms and then adding 1 pins the second piece to exactly 30 ms.
        clock.advance(29);
        QCOMPARE(arrived.count(), 1);
        clock.advance(1);
        QCOMPARE(arrived.count(), 2);
        QCOMPARE(arrived[0][0].toByteArray(), QByteArray("\x01"));
        QCOMPARE(arrived[1][0].toByteArray(), QByteArray("\x02\x03"));
    }

    void closingDropsRepliesStillOnTheirWay()
    {
        ManualClock clock;
        FakeSerialPort port;
        port.setClock(clock);
        (void)port.setPortNumber(1);
        QVERIFY(port.open());
        port.queueReply("\x01\x02", 50);
        QSignalSpy arrived(&port, &SerialPortLayer::bytesArrived);
        // Five bytes complete a request, so the reply is due in 50 ms when the port closes.
        // Reopening must not revive it, and 150 ms is well past its time.
        QVERIFY(port.put(QByteArray(5, '\0')));
        port.close();
        QVERIFY(port.open());
        clock.advance(150);
        QCOMPARE(arrived.count(), 0);
    }

    void traceKeepsTheLastTenThousandEntries()
    {
        FakeSerialPort port;
        (void)port.setPortNumber(1);
        port.setTracing(true);
        port.setLogging(true);
        QVERIFY(port.open());
        // Runs 100 entries past ten thousand so that old ones must be dropped. char(i) keeps the
        // low byte, hence 73 for the last.
        for (int i = 0; i < 10100; ++i)
            QVERIFY(port.putChar(char(i)));
        QCOMPARE(port.traceEntries().size(), SerialPortLayer::TraceCapacity);
        QCOMPARE(port.traceEntries().last(), QString("T 73")); // 10099 = 0x2773
        QCOMPARE(port.logEntries().size(), SerialPortLayer::TraceCapacity);
        // Seconds with three decimals right-aligned in ten characters, then the operation.
        const QString last = port.logEntries().last();
        QVERIFY2(QRegularExpression("^ *\\d+\\.\\d{3} Put 1: 73$").match(last).hasMatch(),
                 qPrintable(last));
        // Ten characters less the point and three decimals leave six before the point, so its
        // index is 6.
        QCOMPARE(last.indexOf('.'), 6);
    }
};

QTEST_GUILESS_MAIN(TestSerialPortLayer)
#include "tst_SerialPortLayer.moc"
