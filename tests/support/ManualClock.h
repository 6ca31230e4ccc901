// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/LinkClock.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <utility>

namespace tq {

// A clock that tests move. Time stands still until advance() moves it, firing every timer due
// on the way in order of its time; or, with auto-advance, whenever an event loop has nothing
// else to do, time jumps to the next timer. Either way a test that waits for a time-out of
// seconds takes no real time, and the order of events is the one the times give.
class ManualClock final : public QObject, public LinkClock {
    Q_OBJECT
public:
    explicit ManualClock(qint64 startNs = 0) : m_now(startNs) {}
    ~ManualClock() override;

    qint64 nowNs() const override { return m_now; }
    std::unique_ptr<LinkTimer> createTimer(Repeat repeat, Precision precision) override;
    void callAfter(int ms, QObject *context, std::function<void()> f) override;

    // Moves time on by ms, firing the timers due on the way; events posted by them are
    // handled before the next one fires.
    void advance(qint64 ms);
    void setAutoAdvance(bool on);
    bool autoAdvance() const { return m_autoAdvance; }
    // Timers and calls that are waiting to fire.
    int pending() const { return int(m_due.size()); }

private:
    class Timer;
    friend class Timer;
    using Key = std::pair<qint64, quint64>; // due time, order of arming
    Key schedule(qint64 dueNs, std::function<void()> fire);
    void cancel(const Key &key);
    // Fires the earliest entry due no later than limitNs; false when there is none.
    bool fireNext(qint64 limitNs);
    void postStep();
    void step();

    qint64 m_now;
    quint64 m_order = 0;
    std::map<Key, std::function<void()>> m_due;
    bool m_autoAdvance = false;
    bool m_stepPosted = false;
    int m_advancing = 0;
};

} // namespace tq
