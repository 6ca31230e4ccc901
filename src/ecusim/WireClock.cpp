// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/WireClock.h"

#include <algorithm>

namespace tq {

// Rounded up, so that the emulated line is never faster than the real one.
WireClock::WireClock(int baud) : m_byteNs(baud > 0 ? (10'000'000'000LL + baud - 1) / baud : 0) {}

qint64 WireClock::receive(qint64 nowNs, qsizetype count) {
    const qint64 start = std::max(nowNs, m_rxFree);
    m_rxFree = start + count * m_byteNs;
    return start;
}

std::vector<qint64> WireClock::transmit(qint64 readyNs, qsizetype count) {
    std::vector<qint64> due(std::size_t(std::max<qsizetype>(count, 0)));
    qint64 t = std::max(readyNs, m_txFree);
    for (auto &d : due) {
        t += m_byteNs;
        d = t;
    }
    if (count > 0)
        m_txFree = t;
    return due;
}

} // namespace tq
