// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LinkClock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace tq {

namespace {

// Runs the link's clock on Qt. One shared clock counts nanoseconds from its own construction and
// hands out timers that the caller owns. Each timer wraps a QTimer, so it fires only after start()
// and while its thread runs an event loop.
class SystemTimer final : public LinkTimer {
public:
    SystemTimer(LinkClock::Repeat repeat, LinkClock::Precision precision)
    {
        m_timer.setSingleShot(repeat == LinkClock::Repeat::Once);
        m_timer.setTimerType(precision == LinkClock::Precision::Precise ? Qt::PreciseTimer
                                                                        : Qt::CoarseTimer);
        // The handler is looked up at each timeout, so onTimeout may be set or replaced after
        // construction; an empty one is skipped, because calling it would throw.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public LinkClock {
public:
    SystemClock() { m_clock.start(); }
    qint64 nowNs() const override { return m_clock.nsecsElapsed(); }
    std::unique_ptr<LinkTimer> createTimer(Repeat repeat, Precision precision) override
    {
        return std::make_unique<SystemTimer>(repeat, precision);
    }
    void callAfter(int ms, QObject *context, std::function<void()> f) override
    {
        // Qt runs f in the thread of context, which needs a running event loop.
        QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(f));
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

LinkClock &LinkClock::system()
{
    // Read-only after its construction, which C++ makes thread-safe.
    static SystemClock clock;
    return clock;
}

} // namespace tq
