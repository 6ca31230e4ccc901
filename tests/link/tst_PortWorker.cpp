// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on a thread of its own: the in-memory port behind the worker, driven from
// the test's thread through the layer the link uses.
#include "link/LinkClock.h"
#include "link/PortWorker.h"
#include "link/ProcessorHold.h"
#include "support/FakeSerialPort.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#ifdef Q_OS_LINUX
#include <sched.h>
#include <unistd.h>
#endif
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

#ifdef Q_OS_LINUX
// The processors a thread of this process may run on, as "0-3,6" would list them.
QString allowedProcessors(pid_t thread)
{
    cpu_set_t set;
    if (::sched_getaffinity(thread, sizeof set, &set) != 0)
        return QStringLiteral("(unknown)");
    QStringList list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            list << QString::number(cpu);
    }
    return list.join(u',');
}
#endif

struct Worked {
    StrayAtFlush *fake = nullptr;
    std::atomic<QThread *> thread{nullptr};
    std::atomic<long> threadId{0};
    std::unique_ptr<WorkerPortLayer> layer;

    explicit Worked(std::function<void(StrayAtFlush &)> script = {})
    {
        layer = std::make_unique<WorkerPortLayer>([this, script] {
            auto p = std::make_unique<StrayAtFlush>();
            fake = p.get();
            thread = QThread::currentThread();
#ifdef Q_OS_LINUX
            threadId = long(::gettid());
#endif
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
        // Stamped on arrival: after the request, in order, and about the 2 ms apart that the
        // port sent them (the timers of Windows, and of wine, fire up to a millisecond early).
        QVERIFY(stamps[0] >= sent);
        QVERIFY2(stamps[1] - stamps[0] >= 1'000'000,
                 qPrintable(QString::number(stamps[1] - stamps[0]) + " ns"));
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

    void whileRequestsComeBothThreadsKeepToOneProcessor()
    {
#ifdef Q_OS_LINUX
        Worked w;
        QVERIFY(w.layer->open());
        const pid_t self = ::gettid();
        const auto worker = [&w] { return allowedProcessors(pid_t(w.threadId.load())); };
        const QString selfBefore = allowedProcessors(self);
        const QString workerBefore = worker();
        const auto request = [&w] {
            return w.layer->sendRequest({QByteArrayView("\x42\x00\x42\x00\x42", 5)},
                                        [](qint64) {});
        };
        QVERIFY(request());
        // Held at once to the processor it ran on: one of those it was allowed.
        const QString held = allowedProcessors(self);
        QVERIFY2(!held.contains(u',') && selfBefore.split(u',').contains(held), qPrintable(held));
        QTRY_COMPARE_WITH_TIMEOUT(worker(), held, 2000);
        // Requests a tenth of a second apart keep them there.
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(100);
            QVERIFY(request());
        }
        QCOMPARE(allowedProcessors(self), held);
        QCOMPARE(worker(), held);
        // Without requests, both get back what they had.
        QTRY_COMPARE_WITH_TIMEOUT(allowedProcessors(self), selfBefore, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(worker(), workerBefore, 2000);
        // And at once when the port closes.
        QVERIFY(request());
        QVERIFY(!allowedProcessors(self).contains(u','));
        w.layer->close();
        QCOMPARE(allowedProcessors(self), selfBefore);
        QTRY_COMPARE_WITH_TIMEOUT(worker(), workerBefore, 2000);
#else
        QSKIP("reads the threads' processors through Linux's scheduler calls");
#endif
    }

    void aHoldNeverWidensWhatAThreadMayUse()
    {
#ifdef Q_OS_LINUX
        cpu_set_t before;
        QCOMPARE(::sched_getaffinity(0, sizeof before, &before), 0);
        if (CPU_COUNT(&before) < 2)
            QSKIP("needs two processors to choose from");
        int first = 0;
        while (!CPU_ISSET(first, &before))
            ++first;
        int second = first + 1;
        while (!CPU_ISSET(second, &before))
            ++second;
        // The thread may use only the first; a hold to the second is refused.
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(first, &only);
        QCOMPARE(::sched_setaffinity(0, sizeof only, &only), 0);
        {
            ProcessorHold hold;
            QVERIFY(!hold.holdTo(second));
            QVERIFY(!hold.held());
            QVERIFY(hold.holdTo(first));
            hold.release();
        }
        QCOMPARE(allowedProcessors(::gettid()), QString::number(first));
        QCOMPARE(::sched_setaffinity(0, sizeof before, &before), 0);
#else
        QSKIP("sets the thread's processors through Linux's scheduler calls");
#endif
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
