// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;

namespace tq {

// A timer of the link's clock: fires onTimeout once after start(ms), or every ms while it
// runs when it repeats. Stopping it, or destroying it, means it fires no more.
class LinkTimer {
public:
    virtual ~LinkTimer() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    std::function<void()> onTimeout;
};

// The time the link runs on: a monotonic clock and timers on it. The system's clock in the
// programs; tests give one they advance themselves, so that no test waits in real time.
class LinkClock {
public:
    enum class Repeat { Once, Every };
    // A precise timer fires on time to the millisecond, a coarse one within a few per cent.
    enum class Precision { Coarse, Precise };

    virtual ~LinkClock() = default;
    // Monotonic nanoseconds since some fixed time.
    virtual qint64 nowNs() const = 0;
    qint64 nowMs() const { return nowNs() / 1'000'000; }
    virtual std::unique_ptr<LinkTimer> createTimer(Repeat repeat, Precision precision) = 0;
    // Calls f once, after ms, unless context is destroyed first.
    virtual void callAfter(int ms, QObject *context, std::function<void()> f) = 0;

    // The system's monotonic clock and Qt's timers, on the thread that uses them.
    static LinkClock &system();
};

} // namespace tq
