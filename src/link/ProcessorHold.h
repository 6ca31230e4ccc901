// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <memory>

namespace tq {

// Keeps the thread that holds it to one processor, then gives it back the processors it was
// allowed before. Two threads that hand work to each other many times a second run on one
// processor this way: a hand-over to a thread asleep on another processor has to wake that
// processor first (about 30 µs on a virtual machine), one on the same processor costs a few
// µs. Where the system cannot do it, or refuses, nothing changes.
class ProcessorHold {
public:
    ProcessorHold();
    ~ProcessorHold();
    ProcessorHold(const ProcessorHold &) = delete;
    ProcessorHold &operator=(const ProcessorHold &) = delete;

    // The processor the calling thread runs on now; -1 when the system does not say.
    static int currentProcessor();
    // Keeps the calling thread to that processor: true when it is so now. A thread already
    // held keeps what it was allowed before the first hold.
    bool holdTo(int processor);
    // From the same thread: back to what it was allowed before. Does nothing when not held.
    void release();
    bool held() const { return m_held; }

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
    bool m_held = false;
};

} // namespace tq
