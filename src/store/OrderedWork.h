// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tq {

// Items made on worker threads in any order, at most a few ahead of the caller, who takes them
// in their order: a file's lines converted block by block, a table's rows encoded chunk by
// chunk, with the memory bounded to a few items. Leaving scope stops the workers, whatever is
// left undone.
template <class Item> class OrderedWork {
public:
    // handOn(from, to): when the caller is done with `from`, what it held that `to` can use
    // again (a buffer whose pages are in place already); `to` has not been started then.
    // `threads` workers (0: up to four, as the processor has), and at most `ahead` items made
    // but not taken (0: kAhead, or twice the workers when that is more).
    OrderedWork(std::vector<Item> &items, std::function<void(Item &)> make,
                std::function<void(Item &, Item &)> handOn = {}, unsigned threads = 0,
                std::size_t ahead = 0)
        : m_items(items), m_make(std::move(make)), m_handOn(std::move(handOn)),
          m_ready(items.size(), 0)
    {
        const unsigned n =
            threads > 0 ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        m_ahead = ahead > 0 ? ahead : std::max<std::size_t>(kAhead, 2 * std::size_t(n));
        for (unsigned t = 0; t < n; ++t)
            m_workers.emplace_back([this] { work(); });
    }
    ~OrderedWork()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }
    OrderedWork(const OrderedWork &) = delete;
    OrderedWork &operator=(const OrderedWork &) = delete;

    // Item i, once made; items are taken in order.
    Item &take(std::size_t i)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready[i] != 0; });
        return m_items[i];
    }
    // The caller is done with item i: a worker may start one more.
    void done(std::size_t i)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_handOn && i + m_ahead < m_items.size())
                m_handOn(m_items[i], m_items[i + m_ahead]);
            m_taken = i + 1;
        }
        m_changed.notify_all();
    }

    // Items made but not yet taken, at most, by default.
    static constexpr std::size_t kAhead = 8;

private:
    void work()
    {
        for (;;) {
            const std::size_t i = m_next.fetch_add(1);
            if (i >= m_items.size())
                return;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || i < m_taken + m_ahead; });
                if (m_stop)
                    return;
            }
            m_make(m_items[i]);
            {
                std::lock_guard lock(m_mutex);
                m_ready[i] = 1;
            }
            m_changed.notify_all();
        }
    }

    std::vector<Item> &m_items;
    const std::function<void(Item &)> m_make;
    const std::function<void(Item &, Item &)> m_handOn;
    std::vector<char> m_ready;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_taken = 0;
    std::size_t m_ahead = kAhead;
    bool m_stop = false;
    std::vector<std::jthread> m_workers; // last: joined before the rest goes
};

} // namespace tq
