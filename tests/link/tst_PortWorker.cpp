// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on a thread of its own: the in-memory port behind the worker, driven from
// the test's thread through the layer the link uses.
#include "link/LinkClock.h"
#include "link/PortWorker.h"
#include "support/FakeSerialPort.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <utility>

using namespace tq;

namespace {

// A port that still holds stray bytes when the next request flushes it: the flush hands them
// on, as the system's port does.
class StrayAtFlush : public FakeSerialPort {
public:
    QByteArray stray;

protected:
    bool doFlushInput() override
    {
        deliver(std::exchange(stray, {}));
        return FakeSerialPort::doFlushInput();
    }
};

struct Worked {
    StrayAtFlush *fake = nullptr;
    std::atomic<QThread *> thread{nullptr};
    std::unique_ptr<WorkerPortLayer> layer;

    explicit Worked(std::function<void(StrayAtFlush &)> script = {})
    {
        layer = std::make_unique<WorkerPortLayer>([this, script] {
            auto p = std::make_unique<StrayAtFlush>();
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

    void aRequestGoesOutInOneTurnAfterWhatItsFlushHandedOn()
    {
        Worked w([](StrayAtFlush &port) {
            port.stray = "\x07\x07";
            port.queueReply("\x01\x02");
        });
        w.layer->setTracing(true);
        w.layer->setLogging(true);
        QVERIFY(w.layer->open());
        QStringList events;
        QList<qint64> stamps;
        connect(w.layer.get(), &SerialPortLayer::bytesArrived, this, [&](const QByteArray &b) {
            events << QString::fromLatin1(b.toHex(' '));
            stamps << w.layer->lastArrivalNs();
        });
        const QByteArray request("\x42\x00\x42\x00\x42", 5);
        QVERIFY(w.layer->sendRequest({QByteArrayView(request).first(1),
                                      QByteArrayView(request).sliced(1, 2),
                                      QByteArrayView(request).sliced(3, 2)},
                                     [&](qint64 sentNs) {
                                         events << "sent";
                                         stamps << sentNs;
                                     }));
        // Nothing waited for the worker: what it does comes later, in its order.
        QVERIFY(events.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 2000);
        QCOMPARE(events, (QStringList{"07 07", "sent", "01 02"}));
        QVERIFY(stamps[0] <= stamps[1] && stamps[1] <= stamps[2]);
        QCOMPARE(w.fake->written(), request);
        QCOMPARE(w.fake->flushOutputCount(), 1);
        QCOMPARE(w.fake->flushInputCount(), 1);
        // The trace and the log tell it in the same order.
        QCOMPARE(w.layer->traceEntries(), (QStringList{"R 07", "R 07", "T 42", "T 00", "T 42",
                                                       "T 00", "T 42", "R 01", "R 02"}));
        QStringList operations;
        for (const QString &line : w.layer->logEntries())
            operations << line.trimmed().section(u' ', 1); // without its time
        QCOMPARE(operations.filter(QRegularExpression("^(Flush|Put|Received)")),
                 (QStringList{"Flush output", "Flush input", "Received 2: 07 07", "Put 1: 42",
                              "Put 2: 00 42", "Put 2: 00 42", "Received 2: 01 02"}));
    }

    void aRequestThatDidNotGoOutBeforeTheCloseEndsWithIt()
    {
        Worked w;
        QVERIFY(w.layer->open());
        bool sent = false;
        QVERIFY(w.layer->sendRequest({QByteArrayView("\x42\x00\x42\x00\x42", 5)},
                                     [&](qint64) { sent = true; }));
        w.layer->close();
        QVERIFY(!sent);
        QVERIFY(!w.layer->sendRequest({QByteArrayView("\x42", 1)}, [&](qint64) { sent = true; }));
        QTest::qWait(20);
        QVERIFY(!sent);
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
