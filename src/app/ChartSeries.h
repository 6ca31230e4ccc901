// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <span>
#include <vector>

namespace tq {

class LogTable;

// One numeric column of the log table read in place, whatever its storage class. A field the
// table does not have reads as an empty column.
class ChannelColumn {
public:
    ChannelColumn() = default;
    ChannelColumn(const LogTable &table, int field);
    // A derived column (a math channel): its values and its null bitmap, laid out as a field's.
    ChannelColumn(std::span<const double> values, std::span<const std::uint64_t> nulls);

    qsizetype size() const { return m_size; }
    bool isNull(qsizetype row) const
    {
        return row >= m_size || (m_nulls[std::size_t(row >> 6)] >> (row & 63)) & 1u;
    }
    // The value of a row that is not null.
    double value(qsizetype row) const
    {
        switch (m_kind) {
        case Kind::Double:
            return m_f64[std::size_t(row)];
        case Kind::Int32:
            return double(m_i32[std::size_t(row)]);
        case Kind::Int64:
            return double(m_i64[std::size_t(row)]);
        case Kind::None:
            break;
        }
        return 0.0;
    }

    // First, last, lowest and highest value of the rows [first, last), and whether the lowest
    // came before the highest; false when a row in the range is null or not a number.
    struct Run {
        double first = 0, last = 0, low = 0, high = 0;
        bool lowBeforeHigh = true;
    };
    [[nodiscard]] bool runOf(qsizetype first, qsizetype last, Run *run) const;

private:
    bool anyNull(qsizetype first, qsizetype last) const;
    template <class T>
    static bool scan(std::span<const T> values, qsizetype first, qsizetype last, Run *run);

    enum class Kind : std::uint8_t { None, Double, Int32, Int64 };
    Kind m_kind = Kind::None;
    qsizetype m_size = 0;
    std::span<const double> m_f64;
    std::span<const qint32> m_i32;
    std::span<const qint64> m_i64;
    std::span<const std::uint64_t> m_nulls;
};

// A column summarised per block of kBlock rows, each block as one run (first, last, lowest,
// highest, their order), so that the run of a pixel column over millions of rows reads a few
// blocks and scans only its two partial ends. It gives exactly what ChannelColumn::runOf gives.
// It describes the column as it was when built: whoever keeps one rebuilds it when the column
// changes (ChartData counts the changes of the table).
class RunBlocks {
public:
    static constexpr qsizetype kBlock = 256;

    RunBlocks() = default;
    explicit RunBlocks(const ChannelColumn &column);

    // Rows covered by whole blocks.
    qsizetype rows() const { return qsizetype(m_blocks.size()) * kBlock; }
    // The run of rows [first, last) of `column`, the column the blocks were built from.
    [[nodiscard]] bool runOf(const ChannelColumn &column, qsizetype first, qsizetype last,
                             ChannelColumn::Run *run) const;

private:
    struct Block {
        ChannelColumn::Run run;
        bool usable = false; // no null and no NaN in the block
    };
    std::vector<Block> m_blocks;
};

// The rows of a log in ascending LogTime, for binary searches on time. A log as downloaded is
// already in time order and is read in place; only a log whose times are out of order (or
// missing) gets an order of its own, in which rows without a time are left out.
class TimeIndex {
public:
    TimeIndex() = default;
    explicit TimeIndex(const LogTable &table) { rebuild(table); }

    void rebuild(const LogTable &table);
    // Whether the table has changed under this index (rows added or dropped, columns moved).
    bool isStaleFor(const LogTable &table) const;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    qsizetype row(qsizetype i) const { return m_order.empty() ? i : m_order[std::size_t(i)]; }
    // Whether position i is row i (the table is in time order).
    bool isInPlace() const { return m_order.empty(); }
    double time(qsizetype i) const { return m_times[std::size_t(row(i))]; }
    // First position whose time is not before t (size() when none); the second form searches
    // the positions [from, to) only.
    qsizetype lowerBound(double t) const { return lowerBound(t, 0, m_size); }
    qsizetype lowerBound(double t, qsizetype from, qsizetype to) const;
    // The position nearest in time to t; -1 for an empty index.
    qsizetype nearest(double t) const;
    // The position of a table row; -1 when the row has no place (out of range, no time).
    qsizetype positionOfRow(qsizetype row) const;

private:
    std::span<const double> m_times;
    std::vector<qsizetype> m_order; // empty: rows are in time order already
    qsizetype m_size = 0;
    qsizetype m_tableRows = 0;
    const void *m_columnData = nullptr;
};

} // namespace tq
