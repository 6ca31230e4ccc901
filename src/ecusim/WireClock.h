// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

namespace tq {

// The timing of a serial line at a given baud rate (10 bits a byte: start, 8 data, stop),
// for a pseudo-terminal that moves bytes instantly. Times are in nanoseconds on any
// monotonic clock. Receiving and sending are independent (the line is full duplex). A byte is
// "due" when its stop bit has gone by, which is when the far end could have it.
class WireClock {
public:
    explicit WireClock(int baud = 0); // 0 or less: no pacing, every byte is due at once

    bool paced() const { return m_byteNs > 0; }
    qint64 byteNs() const { return m_byteNs; }

    // count bytes reached us at nowNs. Returns the time the first of them began arriving on a
    // real line: byte i is complete at start + (i + 1) * byteNs(). A burst faster than the
    // line queues behind the bytes still "on the wire".
    qint64 receive(qint64 nowNs, qsizetype count);

    // count bytes are ready to go at readyNs; returns the time each is due. They follow the
    // bytes already sent without a gap when the line is still busy.
    std::vector<qint64> transmit(qint64 readyNs, qsizetype count);

private:
    qint64 m_byteNs = 0;
    qint64 m_rxFree = 0;
    qint64 m_txFree = 0;
};

} // namespace tq
