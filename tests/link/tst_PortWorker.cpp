// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on a thread of its own: the in-memory port behind the worker, driven from
// the test's thread through the layer the link uses.
#include "link/LinkClock.h"
#include "link/PortWorker.h"
#include "support/FakeSerialPort.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <atomic>

using namespace tq;

namespace {

struct Worked {
    FakeSerialPort *fake = nullptr;
    std::atomic<QThread *> thread{nullptr};
    std::unique_ptr<WorkerPortLayer> layer;

    explicit Worked(std::function<void(FakeSerialPort &)> script = {})
    {
        layer = std::make_unique<WorkerPortLayer>([this, script] {
            auto p = std::make_unique<FakeSerialPort>();
            fake = p.get();
            thread = QThread::currentThread();
            if (script)
                script(*p);
            return p;
        });
        (void)layer->setPortNumber(1);
    }
};

} // namespace

class TestPortWorker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void thePortRunsOnAThreadOfItsOwnAndItsBytesComeHereStamped()
    {
        Worked w([](FakeSerialPort &port) { port.queueReply({{"\x01", 0}, {"\x02\x03", 2}}); });
        w.layer->setTracing(true);
        QVERIFY2(w.layer->open(), qPrintable(w.layer->errorString()));
        QVERIFY(w.thread.load() != nullptr);
        QVERIFY(w.thread.load() != QThread::currentThread());
        QCOMPARE(w.layer->openDevice(), SerialPortLayer::deviceForPortNumber(1));

        QList<QByteArray> got;
        QList<qint64> stamps;
        QList<QThread *> threads;
        connect(w.layer.get(), &SerialPortLayer::bytesArrived, this, [&](const QByteArray &b) {
            got << b;
            stamps << w.layer->lastArrivalNs();
            threads << QThread::currentThread();
        });
        const qint64 sent = LinkClock::system().nowNs();
        QVERIFY(w.layer->put({QByteArrayView("\x00", 1), QByteArrayView("\xC4\x0F", 2),
                              QByteArrayView("\x00\x00", 2)}));
        QSignalSpy arrived(w.layer.get(), &SerialPortLayer::bytesArrived);
        while (got.size() < 2)
            QVERIFY(arrived.wait(2000));
        QCOMPARE(got, (QList<QByteArray>{"\x01", "\x02\x03"}));
        QCOMPARE(threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
        // Stamped on arrival: after the request, in order, and 2 ms apart at least.
        QVERIFY(stamps[0] >= sent);
        QVERIFY(stamps[1] - stamps[0] >= 1'900'000);
        QVERIFY(stamps[1] <= LinkClock::system().nowNs());
        QCOMPARE(w.layer->lastArrivalNs(), qint64(-1)); // only while the bytes are handed on
        // A flush waits for the worker: by then the request has been written, in one piece.
        QVERIFY(w.layer->flushInput());
        QCOMPARE(w.fake->written(), QByteArray("\x00\xC4\x0F\x00\x00", 5));
        // The trace is kept here, in both directions.
        QVERIFY(w.layer->traceEntries().contains("R 01"));
        QVERIFY(w.layer->traceEntries().contains("T C4"));
    }

    void aLostDeviceIsReportedHereAndClosesThePort()
    {
        Worked w;
        QVERIFY(w.layer->open());
        QSignalSpy closed(w.layer.get(), &SerialPortLayer::closed);
        FakeSerialPort *fake = w.fake;
        QMetaObject::invokeMethod(fake, [fake] { fake->unplug(); });
        QVERIFY(closed.wait(2000));
        QVERIFY(!w.layer->isOpen());
        QCOMPARE(w.layer->errorString(), QString("The device was removed."));
        QVERIFY(!w.layer->put(QByteArray(5, '\0')));
        QVERIFY(w.layer->open()); // the port opens again
        QCOMPARE(closed.count(), 1);
    }

    void aPortThatCannotOpenSaysWhy()
    {
        Worked w([](FakeSerialPort &port) { port.setOpenError("busy elsewhere"); });
        QVERIFY(!w.layer->open());
        QCOMPARE(w.layer->errorString(), QString("busy elsewhere"));
        QVERIFY(!w.layer->isOpen());
    }

    void closingOnRequestIsNotALostDevice()
    {
        Worked w;
        QVERIFY(w.layer->open());
        QSignalSpy closed(w.layer.get(), &SerialPortLayer::closed);
        w.layer->close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(w.layer->open()); // a lost-device report would have closed it again
        QVERIFY(w.layer->flushInput());
        QVERIFY(w.layer->isOpen());
        QCOMPARE(closed.count(), 1);
        QVERIFY(w.layer->errorString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPortWorker)
#include "tst_PortWorker.moc"
