// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UnitWatch.h"

#include "app/LoggerLink.h"
#include "link/EcuMemoryMap.h"

#include <QTimer>

namespace tq {

// Polls an attached logger's log rate on a timer. A tick ends in rateRead(), in lost(), or in
// nothing while a check is not allowed. setAttached() starts and stops the ticks; readRate() does
// the read for them and for direct callers.
UnitWatch::UnitWatch(LoggerLink &link, QObject *parent)
    : QObject(parent), m_link(link), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("UnitWatchTimer"));
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &UnitWatch::check);
}

void UnitWatch::setAttached(bool attached)
{
    if (!attached) {
        m_timer->stop();
        // The rate belonged to the unit that is gone, so lastRate() must not report it for the
        // next one.
        m_rate.reset();
    } else if (!m_timer->isActive()) {
        m_timer->start();
    }
}

std::optional<int> UnitWatch::readRate()
{
    int rate = 0;
    // A failed read keeps the earlier m_rate.
    if (!m_link.readFromEcu(loc::LogRate, kTries, &rate))
        return std::nullopt;
    m_rate = rate;
    return rate;
}

void UnitWatch::check()
{
    // An unset idle counts as idle; calling an empty std::function would throw.
    if (!m_link.unitAttached() || m_link.linkBusy() || (idle && !idle()))
        return;
    if (const std::optional<int> rate = readRate())
        emit rateRead(*rate);
    else
        emit lost();
}

QString loggerReadyText(int recordBytes, std::optional<int> rate, const QString &device)
{
    QString text = QStringLiteral("Logger ready: %1-byte records").arg(recordBytes);
    if (rate && *rate > 0)
        text += QStringLiteral(" at %1/s").arg(*rate);
    else if (rate)
        text += QStringLiteral(", logging off (rate 0)");
    if (!device.isEmpty())
        text += QStringLiteral(" on %1").arg(device);
    return text;
}

} // namespace tq
