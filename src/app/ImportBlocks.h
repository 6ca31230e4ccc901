// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tq {

// One block of whole lines of a text log and what a worker thread made of them.
struct ImportBlock {
    // A delimited file's bytes are converted in blocks of about this size.
    static constexpr qsizetype kBytes = qsizetype(1) << 20;

    const char *begin = nullptr;
    const char *end = nullptr;
    // A row is a word of null bits (bit f: field f is null) and a word per field: the double's
    // bits, or the integer. A third of the CellValues' size: the reader reads them back.
    std::vector<std::uint64_t> values;
    qint64 lines = 0;             // lines read, blank ones included
    const char *failed = nullptr; // the first line that did not read (none: null)
    const char *failedEnd = nullptr;
    bool ready = false;
};

// Worker threads convert the blocks in any order, a few ahead of the reader, who takes them in
// file order. Leaving scope stops the workers.
class ImportBlockQueue {
public:
    ImportBlockQueue(std::vector<ImportBlock> &blocks, std::function<void(ImportBlock &)> convert)
        : m_blocks(blocks), m_convert(std::move(convert))
    {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        for (unsigned t = 0; t < n; ++t)
            m_workers.emplace_back([this] { work(); });
    }
    ~ImportBlockQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }
    ImportBlockQueue(const ImportBlockQueue &) = delete;
    ImportBlockQueue &operator=(const ImportBlockQueue &) = delete;

    ImportBlock &take(std::size_t i)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_blocks[i].ready; });
        return m_blocks[i];
    }
    // Block i is appended: its buffer goes back for another block (fresh memory for every
    // block would fault its pages in again), and a worker may start one more block.
    void done(std::size_t i)
    {
        {
            std::lock_guard lock(m_mutex);
            m_blocks[i].values.clear();
            m_spare.push_back(std::move(m_blocks[i].values));
            m_taken = i + 1;
        }
        m_changed.notify_all();
    }

private:
    // Blocks converted but not yet taken, at most: bounds the memory to a few blocks.
    static constexpr std::size_t kAhead = 8;

    void work()
    {
        for (;;) {
            const std::size_t i = m_next.fetch_add(1);
            if (i >= m_blocks.size())
                return;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || i < m_taken + kAhead; });
                if (m_stop)
                    return;
                if (!m_spare.empty()) {
                    m_blocks[i].values = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            m_convert(m_blocks[i]);
            {
                std::lock_guard lock(m_mutex);
                m_blocks[i].ready = true;
            }
            m_changed.notify_all();
        }
    }

    std::vector<ImportBlock> &m_blocks;
    const std::function<void(ImportBlock &)> m_convert;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_taken = 0;
    bool m_stop = false;
    std::vector<std::vector<std::uint64_t>> m_spare;
    std::vector<std::jthread> m_workers; // last: joined before the rest goes
};

} // namespace tq
