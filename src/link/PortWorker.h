// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/ProcessorHold.h"
#include "link/SerialPortLayer.h"

#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace tq {

// Owns a serial port layer on a thread of its own and calls it only from there: it reads bytes
// as they come, stamps each read with the monotonic time it arrived and hands them on with a
// queued signal; it writes, flushes and configures when told. Any waiting for the rest of a
// record happens on its thread. A layer whose reads block (a read that waits on the device)
// can run here as well as one driven by its thread's event loop.
class PortWorker : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<SerialPortLayer>()>;

    // The layer is made by factory on the worker's thread, which starts at once.
    explicit PortWorker(Factory factory);
    ~PortWorker() override;

    // Runs f with the layer on the worker's thread, after everything asked before it.
    void post(std::function<void(SerialPortLayer &)> f);
    // Keeps the layer from reading until nowNs reaches untilNs: bytes meanwhile gather in the
    // device and come in one read.
    void holdReadsUntil(qint64 untilNs);
    // Keeps the worker's thread to that processor, or lets it go again (see ProcessorHold).
    void keepToProcessor(int processor);
    void releaseProcessor();

signals:
    // Queued to the thread that made the worker.
    void bytesArrived(const QByteArray &bytes, qint64 arrivedNs);
    void deviceLost(const QString &reason);
    // Answers post()ed work that asked for it (see WorkerPortLayer).
    void done(quint64 ticket);
    // A request of that ticket went out: sentNs is the time just before it was written.
    void requestSent(quint64 ticket, qint64 sentNs);

private:
    // Lives on the worker's thread; the worker only posts to it.
    class Host;
    QThread m_thread;
    Host *m_host = nullptr;
};

// The serial port layer the link uses on the system: its bookkeeping (settings, the trace and
// the log, the port chooser) stays on the caller's thread, and the device behind it runs on a
// PortWorker. An operation whose result the caller needs (open, the flushes, handing on what
// has come) waits for the worker in a nested event loop; bytes the worker read before it are
// handed on first, in order. A request (its flushes and its bytes) goes to the worker in one
// piece and nothing waits for it: the worker answers when it went out.
//
// While requests come, the caller's thread and the worker's keep to one processor, the one the
// caller ran on at the first of them: every record of a download passes between them twice,
// and on two processors each hand-over would first wake the other one. A quarter of a second
// after the last request both may run anywhere again, as they may once the port closes.
class WorkerPortLayer : public SerialPortLayer {
    Q_OBJECT
public:
    explicit WorkerPortLayer(PortWorker::Factory factory, QObject *parent = nullptr);
    ~WorkerPortLayer() override;

protected:
    bool doOpen(const QString &device, int baud, QString &error) override;
    void doClose() override;
    bool doFlushInput() override;
    bool doFlushOutput() override;
    bool doPut(QByteArrayView bytes) override;
    bool doPutParts(std::initializer_list<QByteArrayView> parts) override;
    void doSetReadThreshold(int bytes) override;
    void doDeliverWaiting() override;
    void doSetBaudRate(int baud) override;
    bool doRequestLowLatency() override { return m_lowLatency; }
    void doHoldReadsUntil(qint64 untilNs) override;
    bool doSendRequest(const QByteArray &request, SentHandler sent) override;

private:
    // Runs f on the worker; the ticket is answered once it is done.
    quint64 postTicket(std::function<void(SerialPortLayer &)> f);
    // Waits in a nested event loop until the worker has answered the ticket.
    void wait(quint64 ticket);
    // Runs f on the worker and waits until it is done.
    void call(std::function<void(SerialPortLayer &)> f);
    void arrived(const QByteArray &bytes, qint64 arrivedNs);
    void answered(quint64 ticket);
    void requestWentOut(quint64 ticket, qint64 sentNs);
    void keepTogether();
    void goApart();

    std::unique_ptr<PortWorker> m_worker;
    bool m_lowLatency = false;
    quint64 m_tickets = 0;
    quint64 m_doneTicket = 0;
    QEventLoop *m_waitLoop = nullptr; // the innermost wait, and the ticket it waits for
    quint64 m_waitTicket = 0;
    // Requests handed to the worker and not yet out, oldest first: they go out in order.
    std::deque<std::pair<quint64, SentHandler>> m_sending;
    // The threads kept together (see above), and the requests since the last look.
    ProcessorHold m_callerHold;
    bool m_together = false;
    int m_requestsSinceLook = 0;
    QTimer m_apartTimer;
};

} // namespace tq
