// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ThreadTeam.h"

#include <algorithm>

namespace tq {

// Runs rounds of numbered parts on a fixed set of threads plus the caller. run() publishes a round
// under the mutex, wakes the team and joins in; the threads draw part numbers from one atomic
// counter until it passes the last part, then add what they did to the finished count. A round is
// over when that count is full and no team thread is still inside, so one run() has to end before
// another begins.
ThreadTeam::ThreadTeam(unsigned threads)
{
    // Starts at 1 because the caller counts as one: 4 makes three threads, 0 or 1 none.
    for (unsigned t = 1; t < std::max(threads, 1u); ++t)
        m_threads.emplace_back([this] { serve(); });
}

ThreadTeam::~ThreadTeam()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_start.notify_all();
}

std::size_t ThreadTeam::doParts(const std::function<void(std::size_t)> &work, std::size_t parts)
{
    std::size_t done = 0;
    for (;;) {
        const std::size_t part = m_next.fetch_add(1);
        if (part >= parts)
            return done;
        work(part);
        ++done;
    }
}

void ThreadTeam::run(std::size_t parts, const std::function<void(std::size_t)> &work)
{
    if (parts == 0)
        return;
    if (m_threads.empty() || parts == 1) {
        for (std::size_t part = 0; part < parts; ++part)
            work(part);
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        // A thread of the round before may still be on its way out: the counter is its too.
        m_done.wait(lock, [&] { return m_active == 0; });
        m_work = &work;
        m_parts = parts;
        m_finished = 0;
        m_next = 0;
        ++m_round;
    }
    m_start.notify_all();
    const std::size_t mine = doParts(work, parts);
    std::unique_lock lock(m_mutex);
    m_finished += mine;
    m_done.wait(lock, [&] { return m_finished == m_parts && m_active == 0; });
    m_work = nullptr;
    m_parts = 0;
}

void ThreadTeam::serve()
{
    std::uint64_t seen = 0;
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_start.wait(lock, [&] { return m_stop || m_round != seen; });
        if (m_stop)
            return;
        seen = m_round;
        if (m_work == nullptr)
            continue; // the round is over already
        const auto *work = m_work;
        const std::size_t parts = m_parts;
        // Counted in under the lock that read m_work, so run() cannot return while this thread
        // uses it.
        ++m_active;
        lock.unlock();
        const std::size_t done = doParts(*work, parts);
        lock.lock();
        m_finished += done;
        --m_active;
        m_done.notify_all();
    }
}

} // namespace tq
