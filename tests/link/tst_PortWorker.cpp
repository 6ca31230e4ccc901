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
#if defined(Q_OS_LINUX)
#include <sched.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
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

// The processors a thread of this process may run on, as "0,1,2" would list them, and a way
// to allow the calling thread only some of them.
#if defined(Q_OS_LINUX)
using ThreadId = pid_t;
ThreadId thisThread()
{
    return ::gettid();
}
using Allowed = cpu_set_t;
bool allowedOf(ThreadId thread, Allowed &allowed)
{
    return ::sched_getaffinity(thread, sizeof allowed, &allowed) == 0;
}
bool isAllowed(const Allowed &allowed, int processor)
{
    return CPU_ISSET(processor, &allowed);
}
bool allowThisThread(const Allowed &allowed)
{
    return ::sched_setaffinity(0, sizeof allowed, &allowed) == 0;
}
Allowed onlyProcessor(int processor)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return one;
}
#elif defined(Q_OS_WIN)
using ThreadId = DWORD;
ThreadId thisThread()
{
    return ::GetCurrentThreadId();
}
using Allowed = DWORD_PTR;
// Windows only says what a thread was allowed when it is set: set it to what the process may
// use, and back at once.
bool allowedOf(ThreadId thread, Allowed &allowed)
{
    const HANDLE handle =
        ::OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, thread);
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    allowed = 0;
    if (handle && ::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
        allowed = ::SetThreadAffinityMask(handle, process);
        if (allowed != 0)
            (void)::SetThreadAffinityMask(handle, allowed);
    }
    if (handle)
        ::CloseHandle(handle);
    return allowed != 0;
}
bool isAllowed(const Allowed &allowed, int processor)
{
    return processor < int(sizeof allowed * 8) && (allowed >> processor) & 1;
}
bool allowThisThread(const Allowed &allowed)
{
    return ::SetThreadAffinityMask(::GetCurrentThread(), allowed) != 0;
}
Allowed onlyProcessor(int processor)
{
    return DWORD_PTR(1) << processor;
}
#endif
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
QString allowedProcessors(ThreadId thread)
{
    Allowed allowed;
    if (!allowedOf(thread, allowed))
        return QStringLiteral("(unknown)");
    QStringList list;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (isAllowed(allowed, cpu))
            list << QString::number(cpu);
    }
    return list.join(u',');
}
#endif

struct Worked {
    StrayAtFlush *fake = nullptr;
    std::atomic<QThread *> thread{nullptr};
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
    std::atomic<ThreadId> threadId{0};
#endif
    std::unique_ptr<WorkerPortLayer> layer;

    explicit Worked(std::function<void(StrayAtFlush &)> script = {})
    {
        layer = std::make_unique<WorkerPortLayer>([this, script] {
            auto p = std::make_unique<StrayAtFlush>();
            fake = p.get();
            thread = QThread::currentThread();
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
            threadId = thisThread();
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
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
        Worked w;
        QVERIFY(w.layer->open());
        const ThreadId self = thisThread();
        const auto worker = [&w] { return allowedProcessors(w.threadId.load()); };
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
        // Where threads have no processors of their own, requests go out as ever.
        Worked w;
        QVERIFY(w.layer->open());
        bool sent = false;
        QVERIFY(w.layer->sendRequest({QByteArrayView("\x42\x00\x42\x00\x42", 5)},
                                     [&](qint64) { sent = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(sent, 2000);
#endif
    }

    void aHoldNeverWidensWhatAThreadMayUse()
    {
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
        Allowed before;
        QVERIFY(allowedOf(thisThread(), before));
        int first = 0;
        while (!isAllowed(before, first))
            ++first;
        // The thread may use only that one: a hold to the next is refused, on a machine with
        // more processors as on one with a single one.
        QVERIFY(allowThisThread(onlyProcessor(first)));
        {
            ProcessorHold hold;
            QVERIFY(!hold.holdTo(first + 1));
            QVERIFY(!hold.held());
            QCOMPARE(allowedProcessors(thisThread()), QString::number(first));
            QVERIFY(hold.holdTo(first));
            hold.release();
        }
        QCOMPARE(allowedProcessors(thisThread()), QString::number(first));
        QVERIFY(allowThisThread(before));
#else
        // Where threads have no processors of their own, a hold changes nothing.
        ProcessorHold hold;
        QVERIFY(!hold.holdTo(0));
        QVERIFY(!hold.held());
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
