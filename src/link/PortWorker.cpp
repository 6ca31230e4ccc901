// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortWorker.h"

#include "link/LinkClock.h"

#include <QEventLoop>

#include <utility>

namespace tq {

class PortWorker::Host : public QObject {
public:
    explicit Host(PortWorker *worker) : m_worker(worker) {}

    void make(const Factory &factory)
    {
        m_layer = factory();
        // Stamped as the layer hands them on: the time they reached this program.
        connect(m_layer.get(), &SerialPortLayer::bytesArrived, this, [this](const QByteArray &b) {
            emit m_worker->bytesArrived(b, LinkClock::system().nowNs());
        });
        connect(m_layer.get(), &SerialPortLayer::closed, this, [this] {
            if (m_closing)
                return;
            emit m_worker->deviceLost(m_layer->errorString());
        });
    }
    void run(const std::function<void(SerialPortLayer &)> &f)
    {
        if (m_layer)
            f(*m_layer);
    }
    void closeLayer()
    {
        m_closing = true;
        if (m_layer)
            m_layer->close();
        m_closing = false;
    }
    void destroyLayer() { m_layer.reset(); }
    void keepToProcessor(int processor) { (void)m_hold.holdTo(processor); }
    void releaseProcessor() { m_hold.release(); }

private:
    PortWorker *m_worker;
    std::unique_ptr<SerialPortLayer> m_layer;
    bool m_closing = false;
    ProcessorHold m_hold;
};

PortWorker::PortWorker(Factory factory)
{
    m_thread.setObjectName(QStringLiteral("serial port"));
    m_host = new Host(this);
    m_host->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_host, [host = m_host, f = std::move(factory)] { host->make(f); });
}

PortWorker::~PortWorker()
{
    // The layer goes on its own thread, after everything asked before; then the thread ends.
    QMetaObject::invokeMethod(m_host, [host = m_host] {
        host->closeLayer();
        host->destroyLayer();
        QThread::currentThread()->quit();
    });
    m_thread.wait();
    delete m_host;
}

void PortWorker::post(std::function<void(SerialPortLayer &)> f)
{
    QMetaObject::invokeMethod(m_host, [host = m_host, f = std::move(f)] { host->run(f); });
}

void PortWorker::holdReadsUntil(qint64 untilNs)
{
    QMetaObject::invokeMethod(m_host, [untilNs] {
        // On the worker's thread only: nothing else waits for it meanwhile.
        const qint64 now = LinkClock::system().nowNs();
        if (untilNs > now)
            QThread::usleep(quint64((untilNs - now) / 1000));
    });
}

void PortWorker::keepToProcessor(int processor)
{
    QMetaObject::invokeMethod(m_host, [host = m_host, processor] { host->keepToProcessor(processor); });
}

void PortWorker::releaseProcessor()
{
    QMetaObject::invokeMethod(m_host, [host = m_host] { host->releaseProcessor(); });
}

// --- WorkerPortLayer ------------------------------------------------------------------------

WorkerPortLayer::WorkerPortLayer(PortWorker::Factory factory, QObject *parent)
    : SerialPortLayer(parent), m_worker(std::make_unique<PortWorker>(std::move(factory)))
{
    connect(m_worker.get(), &PortWorker::bytesArrived, this, &WorkerPortLayer::arrived);
    connect(m_worker.get(), &PortWorker::deviceLost, this,
            [this](const QString &reason) { deviceLost(reason); });
    connect(m_worker.get(), &PortWorker::done, this, &WorkerPortLayer::answered);
    connect(m_worker.get(), &PortWorker::requestSent, this, &WorkerPortLayer::requestWentOut);
    m_apartTimer.setInterval(250);
    m_apartTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_apartTimer, &QTimer::timeout, this, [this] {
        if (std::exchange(m_requestsSinceLook, 0) == 0)
            goApart();
    });
}

WorkerPortLayer::~WorkerPortLayer()
{
    close();
    disconnect(m_worker.get(), nullptr, this, nullptr);
}

quint64 WorkerPortLayer::postTicket(std::function<void(SerialPortLayer &)> f)
{
    const quint64 ticket = ++m_tickets;
    PortWorker *worker = m_worker.get();
    m_worker->post([f = std::move(f), worker, ticket](SerialPortLayer &layer) {
        f(layer);
        emit worker->done(ticket);
    });
    return ticket;
}

void WorkerPortLayer::answered(quint64 ticket)
{
    // Answers come in order; one may come before its wait begins.
    m_doneTicket = std::max(m_doneTicket, ticket);
    if (m_waitLoop && m_doneTicket >= m_waitTicket)
        m_waitLoop->quit();
}

void WorkerPortLayer::requestWentOut(quint64 ticket, qint64 sentNs)
{
    // A request handed over before a close has no handler left.
    if (!m_sending.empty() && m_sending.front().first == ticket) {
        SentHandler sent = std::move(m_sending.front().second);
        m_sending.pop_front();
        sent(sentNs);
    }
    answered(ticket);
}

void WorkerPortLayer::keepTogether()
{
    ++m_requestsSinceLook;
    if (m_together)
        return;
    m_together = true;
    m_apartTimer.start();
    const int processor = ProcessorHold::currentProcessor();
    if (m_callerHold.holdTo(processor))
        m_worker->keepToProcessor(processor);
}

void WorkerPortLayer::goApart()
{
    m_apartTimer.stop();
    if (!std::exchange(m_together, false))
        return;
    m_callerHold.release();
    m_worker->releaseProcessor();
}

void WorkerPortLayer::wait(quint64 ticket)
{
    if (m_doneTicket >= ticket)
        return;
    QEventLoop loop;
    QEventLoop *outerLoop = std::exchange(m_waitLoop, &loop);
    const quint64 outerTicket = std::exchange(m_waitTicket, ticket);
    // A short wait for the worker: what the user does meanwhile waits for it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_waitLoop = outerLoop;
    m_waitTicket = outerTicket;
    // A wait this one interrupted may have been answered meanwhile.
    if (m_waitLoop && m_doneTicket >= m_waitTicket)
        m_waitLoop->quit();
}

void WorkerPortLayer::call(std::function<void(SerialPortLayer &)> f)
{
    wait(postTicket(std::move(f)));
}

void WorkerPortLayer::arrived(const QByteArray &bytes, qint64 arrivedNs)
{
    deliverAt(bytes, arrivedNs);
}

bool WorkerPortLayer::doOpen(const QString &device, int baud, QString &error)
{
    bool ok = false;
    bool lowLatency = false;
    QString why;
    call([&](SerialPortLayer &layer) {
        (void)layer.setDevicePath(device);
        layer.setBaudRate(baud);
        ok = layer.open();
        why = layer.errorString();
        lowLatency = layer.lowLatency();
    });
    m_lowLatency = ok && lowLatency;
    if (!ok)
        error = why;
    return ok;
}

void WorkerPortLayer::doClose()
{
    m_lowLatency = false;
    m_sending.clear();
    goApart();
    call([](SerialPortLayer &layer) {
        // Closed on request: not reported as a lost device.
        const QSignalBlocker quiet(layer);
        layer.close();
    });
}

bool WorkerPortLayer::doFlushInput()
{
    bool ok = false;
    call([&ok](SerialPortLayer &layer) { ok = layer.flushInput(); });
    return ok;
}

bool WorkerPortLayer::doFlushOutput()
{
    // Nothing waits for it: it runs in order with what follows, and what comes in is not
    // touched by it.
    m_worker->post([](SerialPortLayer &layer) { (void)layer.flushOutput(); });
    return true;
}

bool WorkerPortLayer::doPut(QByteArrayView bytes)
{
    // Written in order with everything else; a device that refuses them fails on the worker
    // and is reported as a lost device if it is gone.
    m_worker->post([b = bytes.toByteArray()](SerialPortLayer &layer) { (void)layer.put(b); });
    return true;
}

bool WorkerPortLayer::doPutParts(std::initializer_list<QByteArrayView> parts)
{
    return doPut(joined(parts));
}

bool WorkerPortLayer::doSendRequest(const QByteArray &request, SentHandler sent)
{
    // One turn of the worker: the bytes the flush hands on reach this thread before the
    // answer, and the reply's after it. Nothing here waits: the worker writes as soon as it
    // gets to it.
    keepTogether();
    const quint64 ticket = ++m_tickets;
    m_sending.emplace_back(ticket, std::move(sent));
    PortWorker *worker = m_worker.get();
    m_worker->post([request, worker, ticket](SerialPortLayer &layer) {
        (void)layer.flushOutput();
        (void)layer.flushInput();
        const qint64 sentNs = LinkClock::system().nowNs();
        // A device that refuses the bytes fails here and is reported as a lost device if it
        // is gone.
        (void)layer.put(request);
        emit worker->requestSent(ticket, sentNs);
    });
    return true;
}

void WorkerPortLayer::doSetReadThreshold(int bytes)
{
    m_worker->post([bytes](SerialPortLayer &layer) { layer.setReadThreshold(bytes); });
}

void WorkerPortLayer::doDeliverWaiting()
{
    call([](SerialPortLayer &layer) { (void)layer.deliverWaiting(); });
}

void WorkerPortLayer::doSetBaudRate(int baud)
{
    m_worker->post([baud](SerialPortLayer &layer) { layer.setBaudRate(baud); });
}

void WorkerPortLayer::doHoldReadsUntil(qint64 untilNs)
{
    m_worker->holdReadsUntil(untilNs);
}

} // namespace tq
