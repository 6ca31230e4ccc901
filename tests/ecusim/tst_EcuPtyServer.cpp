// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/EcuPtyServer.h"
#include "ecusim/EcuSimulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTest>
#include <QTimer>

#include <memory>

using tq::EcuPtyServer;
using tq::EcuSimulator;

namespace {

// Tests the virtual ECU through a real pseudo-terminal, with the server and its client in one
// thread. Each test but the first builds a Rig, starts it, writes five-byte requests to the port
// and compares what comes back with fixed bytes or with the simulator's own state. Because the
// server answers from the same event loop, a test has to keep that loop running while it waits; a
// blocking wait on the port would hold up the reply it waits for. Rig::start must succeed before
// the first exchange.
const QByteArray kStart = QByteArray::fromHex("4100410041");
const QByteArray kNext = QByteArray::fromHex("4200420042");
const QByteArray kReadRate = QByteArray::fromHex("00c40f0000");

// A virtual ECU served in-process and a client port opened on its device.
struct Rig {
    explicit Rig(EcuSimulator::Options options = {}) : ecu(std::move(options)), server(ecu) {}
    // Opens the server before the port, because slavePath() supplies the name the client opens.
    // Returns false if either end fails.
    bool start() {
        if (!server.open()) {
            qWarning() << server.errorString();
            return false;
        }
        port.setPortName(server.slavePath());
        port.setBaudRate(19200);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        port.setFlowControl(QSerialPort::NoFlowControl);
        return port.open(QIODevice::ReadWrite);
    }
    // Runs the event loop (the server lives in this thread) until the port holds `size`
    // bytes or the time is up.
    bool waitForBytes(qint64 size, int timeoutMs = 5000) {
        // Bytes that are already buffered need not raise readyRead again, so without this check
        // the wait could run its full time for nothing.
        if (port.bytesAvailable() >= size)
            return true;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // With the loop as context object the connection ends when the loop is destroyed, so the
        // lambda cannot outlive the locals it captures.
        QObject::connect(&port, &QSerialPort::readyRead, &loop, [&] {
            if (port.bytesAvailable() >= size)
                loop.quit();
        });
        loop.exec();
        // The byte count decides, not what ended the loop: a timeout gives false unless enough
        // bytes are there after all.
        return port.bytesAvailable() >= size;
    }
    // The result of the wait is ignored: after a timeout the returned array is shorter than `size`
    // and the caller's comparison fails. Bytes beyond `size` stay in the port for the next read.
    QByteArray exchange(const QByteArray &request, int size) {
        port.write(request);
        waitForBytes(size);
        return port.read(size);
    }
    // The order of these members matters: the server is constructed on `ecu`, and destruction runs
    // in reverse, so the port goes first and the simulator last.
    EcuSimulator ecu;
    EcuPtyServer server;
    QSerialPort port;
};

} // namespace

class TestEcuPtyServer : public QObject {
    Q_OBJECT
private slots:
    void theDevicePathIsAPseudoTerminal() {
        EcuSimulator ecu;
        EcuPtyServer server(ecu);
        QVERIFY(!server.isOpen());
        QVERIFY(server.open());
        QVERIFY(server.slavePath().startsWith("/dev/"));
        server.close();
        QVERIFY(!server.isOpen());
    }

    void aMemoryReadOverTheTerminalGetsItsReply() {
        Rig rig;
        QVERIFY(rig.start());
        QCOMPARE(rig.exchange(kReadRate, 2).toHex(' '), QByteArray("05 00"));
        // Command 20 writes: d0 0f is location 4048, low byte first, and the value 0 comes back as
        // the echo.
        QCOMPARE(rig.exchange(QByteArray::fromHex("20d00f0000"), 2).toHex(' '),
                 QByteArray("00 00"));
        QCOMPARE(rig.ecu.byteAt(EcuSimulator::Onboard, 4048), quint8(0));
    }

    void aDownloadOverTheTerminalReceivesExactlyTheServedRecords() {
        EcuSimulator::Options o;
        o.records = 40;
        Rig rig(o);
        QVERIFY(rig.start());
        std::vector<QByteArray> got{rig.exchange(kStart, 11)};
        const QByteArray blank(11, char(0xFF));
        // Reads until two blank records come in a row. The cap of 100 makes a log without an end
        // fail the test instead of hanging it.
        while (got.size() < 100 &&
               !(got.size() >= 2 && got.back() == blank && got[got.size() - 2] == blank))
            got.push_back(rig.exchange(kNext, 11));
        // 40 records plus the two blanks, which are cut off before the comparison.
        QCOMPARE(got.size(), std::size_t(42));
        got.resize(40);
        QVERIFY(got == rig.ecu.records());
    }

    void theClientMayCloseAndReopenTheDevice() {
        Rig rig;
        QVERIFY(rig.start());
        QCOMPARE(rig.exchange(kReadRate, 2).toHex(), QByteArray("0500"));
        rig.port.close();
        QVERIFY(rig.port.open(QIODevice::ReadWrite));
        QCOMPARE(rig.exchange(kReadRate, 2).toHex(), QByteArray("0500"));
    }

    void aPartialRequestIsForgottenWhenTheLineFallsQuiet() {
        Rig rig;
        QVERIFY(rig.start());
        rig.port.write(kReadRate.left(2));
        // Seeing 2 first proves that the bytes arrived; a wait for 0 alone would pass before the
        // simulator had read anything.
        QTRY_COMPARE(rig.ecu.pendingRequestBytes(), 2);
        QTRY_COMPARE(rig.ecu.pendingRequestBytes(), 0);
        QCOMPARE(rig.exchange(kReadRate, 2).toHex(), QByteArray("0500"));
    }

    void strayBytesArriveRightAfterTheReply() {
        EcuSimulator::Options o;
        o.garbage = true;
        Rig rig(o);
        QVERIFY(rig.start());
        // Two reply bytes and three stray ones, read as one block.
        QCOMPARE(rig.exchange(kReadRate, 5).toHex(' '), QByteArray("05 00 55 aa 0d"));
    }

    // Lower bounds only: the unit may be late on a busy machine, never early.
    void repliesWaitForTheLatencyAndTheLinePace_data() {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("atLeastMs");
        QTest::newRow("latency 150 ms") << 150 << 0 << 150;
        // 5 request bytes in and 11 record bytes out at 1200 baud: 16 x 8.33 ms.
        QTest::newRow("1200 baud") << 0 << 1200 << 133;
        // 50 ms of latency plus 133 ms on the line.
        QTest::newRow("both") << 50 << 1200 << 183;
    }
    void repliesWaitForTheLatencyAndTheLinePace() {
        QFETCH(int, latencyMs);
        QFETCH(int, baud);
        QFETCH(int, atLeastMs);
        EcuSimulator::Options o;
        o.latencyMs = latencyMs;
        o.baud = baud;
        Rig rig(o);
        QVERIFY(rig.start());
        QElapsedTimer t;
        // Started before the request is written, so that the request's own time on the line counts
        // too.
        t.start();
        QCOMPARE(rig.exchange(kStart, 11), rig.ecu.records()[0]);
        QVERIFY2(t.elapsed() >= atLeastMs, qPrintable(QString::number(t.elapsed())));
    }

    void theGaugeStreamRunsBetweenStartAndStop() {
        Rig rig;
        QVERIFY(rig.start());
        rig.port.write(QByteArray::fromHex("1100000000"));
        QVERIFY(rig.waitForBytes(42)); // two packets of 21 bytes
        const QByteArray stream = rig.port.readAll();
        QVERIFY(stream.startsWith("SP1"));
        // SP1 and 15 bytes of payload put the first EP1 at offset 18, and its three bytes complete
        // the 21.
        QCOMPARE(stream.indexOf("EP1"), 18);
        rig.port.write(QByteArray::fromHex("1300000000"));
        // The stop command has no reply to wait for, so the simulator's state is polled.
        QTRY_VERIFY(!rig.ecu.gaugeStreamOn());
    }
};

QTEST_GUILESS_MAIN(TestEcuPtyServer)
#include "tst_EcuPtyServer.moc"
