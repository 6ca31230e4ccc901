// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tq {

// A few threads kept for work split into parts that do not depend on each other (the columns
// of a table): run() hands the parts out to the team and the calling thread, and returns when
// every part is done. Kept, not made per call, for work that comes in many small rounds.
class ThreadTeam {
public:
    // `threads` in all, the calling thread included; at least 1.
    explicit ThreadTeam(unsigned threads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam &) = delete;
    ThreadTeam &operator=(const ThreadTeam &) = delete;

    unsigned size() const { return unsigned(m_threads.size()) + 1; }

    // work(part) for every part in [0, parts), in any order and on any of the threads. The
    // work must not throw.
    void run(std::size_t parts, const std::function<void(std::size_t)> &work);

private:
    void serve();
    std::size_t doParts(const std::function<void(std::size_t)> &work, std::size_t parts);

    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void(std::size_t)> *m_work = nullptr;
    std::size_t m_parts = 0;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_finished = 0;
    unsigned m_active = 0; // team threads inside a round
    std::uint64_t m_round = 0;
    bool m_stop = false;
    std::vector<std::jthread> m_threads; // last: joined before the rest goes
};

} // namespace tq
