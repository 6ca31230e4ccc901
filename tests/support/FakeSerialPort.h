// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/LinkClock.h"
#include "link/SerialPortLayer.h"

#include <QList>

#include <functional>

namespace tq {

// A piece of a reply: its bytes arrive delayMs after the piece before it (the first piece:
// after the request).
struct FakeChunk {
    QByteArray bytes;
    int delayMs = 0;
};
// A reply as it comes off the line; empty = no answer.
using FakeReply = QList<FakeChunk>;

// An in-memory serial port for tests. Bytes written are recorded; every requestSize() bytes
// written make a request, which is answered by the next queued reply, or else by the
// responder, unless the port is stalled. Replies arrive from the event loop (a timer of the
// port's clock: the system's, or one the test moves), split
// and delayed as scripted, so the code under test really waits for them.
class FakeSerialPort : public SerialPortLayer {
    Q_OBJECT
public:
    using Responder = std::function<FakeReply(const QByteArray &request)>;

    explicit FakeSerialPort(QObject *parent = nullptr);
    ~FakeSerialPort() override;

    // The clock the replies' delays run on (the system's unless set); it must outlive the port.
    void setClock(LinkClock &clock) { m_clock = &clock; }

    // Scripting.
    void setRequestSize(int bytes) { m_requestSize = bytes; }
    int requestSize() const { return m_requestSize; }
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    void queueReply(FakeReply reply) { m_queued.append(std::move(reply)); }
    void queueReply(const QByteArray &bytes, int delayMs = 0) { queueReply({{bytes, delayMs}}); }
    // The next request gets no answer (and uses up no queued reply).
    void queueSilence() { m_queued.append(FakeReply{}); }
    int queuedReplies() const { return int(m_queued.size()); }
    // A stalled port answers nothing, as an unplugged unit.
    void setStalled(bool stalled) { m_stalled = stalled; }
    // Every open fails with this message while it is set.
    void setOpenError(const QString &error) { m_openError = error; }
    // The device exists but this user may not open it: every open fails with the layer's
    // permission message while it is set.
    void setOpenDenied(bool denied) { m_openDenied = denied; }
    // Whether the device grants the low-latency request that every open makes.
    void setGrantsLowLatency(bool grants) { m_grantsLowLatency = grants; }
    int lowLatencyRequests() const { return m_lowLatencyRequests; }
    // Unsolicited bytes (a data stream), arriving after delayMs.
    void inject(FakeReply chunks);
    void inject(const QByteArray &bytes, int delayMs = 0) { inject({{bytes, delayMs}}); }
    // The device disappears (as a pulled USB adapter).
    void unplug() { deviceLost(QStringLiteral("The device was removed.")); }

    // What happened.
    QByteArray written() const { return m_written; }  // every byte, in order
    QList<QByteArray> puts() const { return m_puts; } // one entry per put
    QList<QByteArray> requests() const { return m_requests; }
    QStringList openedDevices() const { return m_openedDevices; }
    int flushInputCount() const { return m_flushIn; }
    int flushOutputCount() const { return m_flushOut; }
    int closeCount() const { return m_closes; }
    int pendingReplies() const { return m_pending; } // replies still on their way
    void clearRecord();

protected:
    bool doOpen(const QString &device, int baud, QString &error) override;
    void doClose() override;
    bool doFlushInput() override;
    bool doFlushOutput() override;
    bool doPut(QByteArrayView bytes) override;
    void doSetBaudRate(int) override {}
    bool doRequestLowLatency() override
    {
        ++m_lowLatencyRequests;
        return m_grantsLowLatency;
    }

private:
    void send(FakeReply reply);
    void sendChunk(FakeReply reply, int index, quint64 generation);

    LinkClock *m_clock = &LinkClock::system();
    int m_requestSize = 5;
    Responder m_responder;
    QList<FakeReply> m_queued;
    bool m_stalled = false;
    QString m_openError;
    bool m_openDenied = false;
    bool m_grantsLowLatency = false;
    int m_lowLatencyRequests = 0;

    QByteArray m_partial;
    QByteArray m_written;
    QList<QByteArray> m_puts;
    QList<QByteArray> m_requests;
    QStringList m_openedDevices;
    int m_flushIn = 0;
    int m_flushOut = 0;
    int m_closes = 0;
    int m_pending = 0;
    quint64 m_generation = 0; // replies of an earlier opening never arrive
};

} // namespace tq
