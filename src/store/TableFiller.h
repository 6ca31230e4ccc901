// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/LogTable.h"

#include <QString>

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace tq::tlg {

// Appends the rows read to the table, in their order, a batch at a time: on a worker thread
// for a large log, so that reading the stream and filling the columns overlap, or at once on
// the reading thread for a small one. At most a few batches are in hand. Only this object
// touches the table until finish().
class TableFiller {
public:
    TableFiller(LogTable &table, std::vector<int> textFields, bool threaded)
        : m_table(table), m_textFields(std::move(textFields)),
          m_fields(std::size_t(table.fieldCount())), m_noTexts(m_fields)
    {
        for (Batch &b : m_batches) {
            b.cells.resize(std::size_t(kBatchRows) * m_fields);
            if (!m_textFields.empty())
                b.texts.resize(std::size_t(kBatchRows) * m_fields);
        }
        if (threaded)
            m_worker = std::jthread([this] { work(); });
    }
    ~TableFiller() { stop(); }
    TableFiller(const TableFiller &) = delete;
    TableFiller &operator=(const TableFiller &) = delete;

    // Where the next row is read to (a cell, and a text, per field); add() counts it in.
    LogTable::CellValue *nextCells()
    {
        Batch &b = filling();
        return b.cells.data() + std::size_t(b.rows) * m_fields;
    }
    QString *nextTexts()
    {
        Batch &b = filling();
        return b.texts.empty() ? m_noTexts.data() : b.texts.data() + std::size_t(b.rows) * m_fields;
    }
    void add()
    {
        if (++filling().rows == kBatchRows)
            handOn();
    }
    // Room for this many rows in all, made before the rows added from now on.
    void reserve(qsizetype rows) { filling().reserve = rows; }
    // The rows added so far are in the table; a failure while filling it is thrown here.
    void finish()
    {
        if (m_filling && m_batches[m_produced % kBatches].rows > 0)
            handOn();
        stop();
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    static constexpr qsizetype kBatchRows = 1024;
    static constexpr std::size_t kBatches = 4;
    struct Batch {
        std::vector<LogTable::CellValue> cells; // rows x fields
        std::vector<QString> texts;             // rows x fields, when there are text fields
        qsizetype rows = 0;
        qsizetype reserve = 0;
    };

    Batch &filling()
    {
        Batch &b = m_batches[m_produced % kBatches];
        if (!m_filling) {
            if (m_worker.joinable()) {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_produced - m_consumed < kBatches; });
            }
            b.rows = 0;
            b.reserve = 0;
            m_filling = true;
        }
        return b;
    }
    void handOn()
    {
        m_filling = false;
        if (!m_worker.joinable()) {
            fill(m_batches[m_produced % kBatches]);
            ++m_produced;
            ++m_consumed;
            if (m_failure)
                std::rethrow_exception(std::exchange(m_failure, nullptr));
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_produced;
        }
        m_changed.notify_all();
    }
    void stop()
    {
        if (!m_worker.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
    void work()
    {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_consumed < m_produced || m_closed; });
                if (m_consumed == m_produced)
                    return;
            }
            fill(m_batches[m_consumed % kBatches]);
            {
                std::lock_guard lock(m_mutex);
                ++m_consumed;
            }
            m_changed.notify_all();
        }
    }
    void fill(const Batch &b)
    {
        if (m_failure)
            return; // the rows after a failure are dropped; finish() reports it
        try {
            if (b.reserve > 0 && !m_reserveRefused) {
                try {
                    m_table.reserve(b.reserve);
                } catch (const std::bad_alloc &) {
                    // Only a hint: a damaged first row can promise more rows than memory holds.
                    m_reserveRefused = true;
                }
            }
            for (qsizetype i = 0; i < b.rows; ++i) {
                const std::size_t at = std::size_t(i) * m_fields;
                const qsizetype r = m_table.appendRow({b.cells.data() + at, m_fields});
                for (int f : m_textFields) {
                    if (!b.cells[at + std::size_t(f)].null)
                        m_table.setString(r, f, b.texts[at + std::size_t(f)]);
                }
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    LogTable &m_table;
    const std::vector<int> m_textFields;
    const std::size_t m_fields;
    std::vector<QString> m_noTexts; // where a row without text fields reads none
    std::array<Batch, kBatches> m_batches;
    std::size_t m_produced = 0; // batches handed on
    std::size_t m_consumed = 0; // batches in the table
    bool m_filling = false;
    bool m_closed = false;
    bool m_reserveRefused = false;
    std::exception_ptr m_failure;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::jthread m_worker; // last: stopped before the rest goes
};

} // namespace tq::tlg
