// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeSerialPort.h"

namespace tq {

// Replaces a real serial port by collecting the bytes written, cutting them into requests of a set
// size and answering on a clock. doPut picks a reply, send schedules its first chunk, and
// sendChunk delivers it and schedules the next. Closing raises the generation, which makes chunks
// still waiting lapse.
FakeSerialPort::FakeSerialPort(QObject *parent) : SerialPortLayer(parent) {}

FakeSerialPort::~FakeSerialPort()
{
    close();
}

void FakeSerialPort::clearRecord()
{
    m_written.clear();
    m_puts.clear();
    m_requests.clear();
    m_flushIn = 0;
    m_flushOut = 0;
}

bool FakeSerialPort::doOpen(const QString &device, int, QString &error)
{
    if (!m_openError.isEmpty()) {
        error = m_openError;
        return false;
    }
    if (m_openDenied) {
        error = noAccessMessage(device);
        return false;
    }
    m_openedDevices.append(device);
    m_partial.clear();
    return true;
}

void FakeSerialPort::doClose()
{
    ++m_closes;
    // Chunks of an older generation return without counting down, so the pending count is cleared
    // here.
    ++m_generation;
    m_pending = 0;
}

bool FakeSerialPort::doFlushInput()
{
    ++m_flushIn;
    return true;
}

bool FakeSerialPort::doFlushOutput()
{
    ++m_flushOut;
    return true;
}

bool FakeSerialPort::doPut(QByteArrayView bytes)
{
    m_written.append(bytes);
    m_puts.append(bytes.toByteArray());
    m_partial.append(bytes);
    while (m_requestSize > 0 && m_partial.size() >= m_requestSize) {
        const QByteArray request = m_partial.left(m_requestSize);
        m_partial.remove(0, m_requestSize);
        m_requests.append(request);
        FakeReply reply;
        // Queued replies go before the responder. A stalled port still uses one up, but sends
        // nothing.
        if (!m_queued.isEmpty())
            reply = m_queued.takeFirst();
        else if (m_responder)
            reply = m_responder(request);
        if (!m_stalled)
            send(std::move(reply));
    }
    return true;
}

void FakeSerialPort::inject(FakeReply chunks)
{
    send(std::move(chunks));
}

void FakeSerialPort::send(FakeReply reply)
{
    if (reply.isEmpty())
        return;
    ++m_pending;
    const int delay = reply.first().delayMs;
    const quint64 generation = m_generation;
    m_clock->callAfter(delay, this, [this, reply = std::move(reply), generation] {
        sendChunk(reply, 0, generation);
    });
}

void FakeSerialPort::sendChunk(FakeReply reply, int index, quint64 generation)
{
    if (generation != m_generation)
        return;
    deliver(reply.at(index).bytes);
    // Delivering can run code that closes the port, so the generation is checked again before
    // counting down or scheduling more.
    if (generation != m_generation) // the receiver closed the port
        return;
    if (++index >= reply.size()) {
        --m_pending;
        return;
    }
    // Each delay counts from the chunk before it, not from the request.
    const int delay = reply.at(index).delayMs;
    m_clock->callAfter(delay, this, [this, reply = std::move(reply), index, generation] {
        sendChunk(reply, index, generation);
    });
}

} // namespace tq
