// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ManualClock.h"

#include <QCoreApplication>

namespace tq {

// Keeps simulated time as a number, with a map of callbacks sorted by due time and then by order
// of arming, so two due at the same instant fire in the order they were armed. Timers and
// callAfter() both enter through schedule(); advance() and, with auto-advance, step() take entries
// out through fireNext(). A repeating timer re-arms from its due time with at least 1 ms between
// firings, since an interval of 0 would keep advance() looping for ever.
class ManualClock::Timer final : public LinkTimer {
public:
    Timer(ManualClock *clock, bool repeat) : m_clock(clock), m_repeat(repeat) {}
    ~Timer() override { stop(); }
    void start(int ms) override
    {
        stop();
        m_interval = std::max(0, ms);
        arm(m_clock->m_now + qint64(m_interval) * 1'000'000);
    }
    void stop() override
    {
        if (m_active && m_clock)
            m_clock->cancel(m_key);
        m_active = false;
    }
    bool isActive() const override { return m_active; }

private:
    void arm(qint64 dueNs)
    {
        m_active = true;
        m_key = m_clock->schedule(dueNs, [this, dueNs] {
            m_active = false;
            if (m_repeat)
                arm(dueNs + qint64(std::max(1, m_interval)) * 1'000'000);
            if (onTimeout)
                onTimeout(); // last: it may stop, restart or destroy the timer
        });
    }

    QPointer<ManualClock> m_clock;
    bool m_repeat;
    int m_interval = 0;
    bool m_active = false;
    Key m_key{};
};

ManualClock::~ManualClock() = default;

std::unique_ptr<LinkTimer> ManualClock::createTimer(Repeat repeat, Precision)
{
    return std::make_unique<Timer>(this, repeat == Repeat::Every);
}

void ManualClock::callAfter(int ms, QObject *context, std::function<void()> f)
{
    // A null or destroyed context drops the call, but its entry still waits in m_due until its
    // time.
    QPointer<QObject> guard(context);
    schedule(m_now + qint64(std::max(0, ms)) * 1'000'000, [guard, f = std::move(f)] {
        if (guard)
            f();
    });
}

ManualClock::Key ManualClock::schedule(qint64 dueNs, std::function<void()> fire)
{
    const Key key{dueNs, m_order++};
    m_due.emplace(key, std::move(fire));
    postStep();
    return key;
}

void ManualClock::cancel(const Key &key)
{
    m_due.erase(key);
}

bool ManualClock::fireNext(qint64 limitNs)
{
    if (m_due.empty() || m_due.begin()->first.first > limitNs)
        return false;
    // Taken out before it runs: the callback may arm or cancel entries, and the function must
    // outlive its place in the map.
    auto node = m_due.extract(m_due.begin());
    m_now = std::max(m_now, node.key().first);
    node.mapped()();
    return true;
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms * 1'000'000;
    // Above zero, step() returns at once; otherwise a step delivered by sendPostedEvents() could
    // carry time past target. With a 100 ms repeating timer, advance(250) from 0 fires at 100 and
    // 200 and ends at 250.
    ++m_advancing;
    while (fireNext(target))
        QCoreApplication::sendPostedEvents();
    --m_advancing;
    m_now = std::max(m_now, target);
    QCoreApplication::sendPostedEvents();
    // A step dropped during the loop cleared m_stepPosted, so auto-advance has to be started again
    // here.
    postStep();
}

void ManualClock::setAutoAdvance(bool on)
{
    m_autoAdvance = on;
    postStep();
}

void ManualClock::postStep()
{
    if (!m_autoAdvance || m_stepPosted || m_due.empty())
        return;
    m_stepPosted = true;
    QMetaObject::invokeMethod(this, &ManualClock::step, Qt::QueuedConnection);
}

void ManualClock::step()
{
    m_stepPosted = false;
    if (!m_autoAdvance || m_advancing > 0)
        return;
    // Posted after what the last timer caused: the loop had nothing else to do. One timer a
    // step, so that what it posts is handled before the next one fires.
    if (!m_due.empty())
        (void)fireNext(m_due.begin()->first.first);
    postStep();
}

} // namespace tq
