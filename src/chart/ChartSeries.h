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
        qsizetype lowAt = 0, highAt = 0; // the rows of the first lowest and highest value
    };
    [[nodiscard]] bool runOf(qsizetype first, qsizetype last, Run *run) const;
    // What the column reads (its values' address): another address is another column.
    const void *identity() const;

private:
    friend class ColumnBlocks;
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

// A column summed up per aligned block of 64 rows: the block's lowest and highest value and
// where they lie, so that a run of many rows is read block by block. A chart of ten million rows
// then visits a sixty-fourth of them at each drawing. A block with a null or a NaN in it is
// marked, and a run across it fails as ChannelColumn::runOf does.
class ColumnBlocks {
public:
    static constexpr qsizetype kRows = 64;

    // Whether the summary is of this column as it is (the same values, the same size).
    bool isFor(const ChannelColumn &column) const
    {
        return m_identity == column.identity() && m_size == column.size();
    }
    // Sums the column up (again).
    void update(const ChannelColumn &column);
    // ChannelColumn::runOf of the summed-up column, the same result read from the blocks.
    [[nodiscard]] bool runOf(const ChannelColumn &column, qsizetype first, qsizetype last,
                             ChannelColumn::Run *run) const;
    std::size_t memoryBytes() const { return m_blocks.capacity() * sizeof(Block); }

private:
    struct Block {
        double low = 0, high = 0;
        std::uint8_t lowAt = 0, highAt = 0; // rows within the block
        bool bad = false;                   // a null or a NaN in the block
    };
    template <class T> void summarise(std::span<const T> values, const ChannelColumn &column);

    std::vector<Block> m_blocks;
    const void *m_identity = nullptr;
    qsizetype m_size = -1;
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

// The time from one record to the next in a log: the median step between consecutive times over
// its first kIntervalSample + 1 positions, so that a pause or a restart further on does not change
// it (steps of zero, rows of one time, are not counted). 0 when the log has no two distinct times.
inline constexpr qsizetype kIntervalSample = 1000;
double recordInterval(const TimeIndex &index);

} // namespace tq
