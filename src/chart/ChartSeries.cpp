// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartSeries.h"

#include "store/LogTable.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tq {

// Prepares log columns for drawing: the extremes of any run of rows, and the rows in time order.
// ChannelColumn is a view of one column and its null bitmap. ColumnBlocks keeps the extremes of
// each kRows rows, so that a long run needs few reads, and falls back to the column for the rest.
// TimeIndex orders rows by LogTime for binary search, and recordInterval() takes the usual step
// from it. The views point into storage owned elsewhere, so they must not outlive it, and blocks
// and index must be rebuilt when the data changes.
ChannelColumn::ChannelColumn(const LogTable &table, int field)
{
    if (field < 0 || field >= table.fieldCount())
        return;
    const qsizetype rows = table.recordCount();
    m_nulls = table.nullBitmap(field);
    // One word covers 64 rows, so 100 rows need two. A shorter bitmap is refused because anyNull()
    // reads its words without a bounds check.
    if (qsizetype(m_nulls.size()) * 64 < rows)
        return;
    switch (table.field(field).storage()) {
    case StorageClass::Double:
        m_f64 = table.doubleColumn(field);
        m_kind = Kind::Double;
        // The smaller count wins, so that no row is read past the end of the values.
        m_size = std::min(rows, qsizetype(m_f64.size()));
        break;
    case StorageClass::Int32:
        m_i32 = table.int32Column(field);
        m_kind = Kind::Int32;
        m_size = std::min(rows, qsizetype(m_i32.size()));
        break;
    case StorageClass::Int64:
        m_i64 = table.int64Column(field);
        m_kind = Kind::Int64;
        m_size = std::min(rows, qsizetype(m_i64.size()));
        break;
    case StorageClass::Bool:
    case StorageClass::String:
        break; // nothing to draw
    }
}

// For values that do not come from a table. Nothing is copied: the caller keeps both arrays alive
// as long as this column is used.
ChannelColumn::ChannelColumn(std::span<const double> values, std::span<const std::uint64_t> nulls)
{
    if (qsizetype(nulls.size()) * 64 < qsizetype(values.size()))
        return;
    m_nulls = nulls;
    m_f64 = values;
    m_kind = Kind::Double;
    m_size = qsizetype(values.size());
}

bool ChannelColumn::anyNull(qsizetype first, qsizetype last) const
{
    // Rows past the end count as null, which also keeps the bitmap reads below in bounds.
    if (last > m_size)
        return true;
    // Whole bitmap words at a time: a run of rows is a few words.
    qsizetype row = first;
    while (row < last) {
        const std::size_t word = std::size_t(row >> 6);
        const int bit = int(row & 63);
        const qsizetype inWord = std::min<qsizetype>(64 - bit, last - row);
        // Rows 60 to 69 take two steps: four bits from bit 60 of word 0, then six bits from bit 0
        // of word 1. A full word is a separate case because shifting a 64-bit value by 64 is
        // undefined.
        const std::uint64_t mask =
            (inWord == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << inWord) - 1)) << bit;
        if (m_nulls[word] & mask)
            return true;
        row += inWord;
    }
    return false;
}

// Finds the extremes of [first, last) in one pass. The run must not be empty and must lie inside
// values, as v[first] is read at once. The strict comparisons keep the earliest row of equal
// values.
template <class T>
bool ChannelColumn::scan(std::span<const T> values, qsizetype first, qsizetype last, Run *run)
{
    const T *v = values.data();
    T low = v[first], high = v[first];
    qsizetype lowAt = first, highAt = first;
    bool nan = false;
    for (qsizetype i = first + 1; i < last; ++i) {
        const T x = v[i];
        // Only NaN differs from itself. It has to be noted here, since it fails both comparisons
        // below and would pass unseen.
        if constexpr (std::is_floating_point_v<T>)
            nan |= x != x;
        if (x < low) {
            low = x;
            lowAt = i;
        } else if (x > high) {
            high = x;
            highAt = i;
        }
    }
    // The loop starts at the second row, so the first is tested here.
    if constexpr (std::is_floating_point_v<T>)
        nan |= v[first] != v[first];
    if (nan)
        return false;
    run->first = double(v[first]);
    run->last = double(v[last - 1]);
    run->low = double(low);
    run->high = double(high);
    // For 3, 1, 4, 1 the low is at row 1 and the high at row 2, so this is true; it is also true
    // for a flat run, where both are the first row.
    run->lowBeforeHigh = lowAt <= highAt;
    run->lowAt = lowAt;
    run->highAt = highAt;
    return true;
}

// The address of the values stands for the column, so that ColumnBlocks can remember which one it
// summarised.
const void *ChannelColumn::identity() const
{
    switch (m_kind) {
    case Kind::Double:
        return m_f64.data();
    case Kind::Int32:
        return m_i32.data();
    case Kind::Int64:
        return m_i64.data();
    case Kind::None:
        break;
    }
    return nullptr;
}

// Fills the blocks that update() has just sized and reset; the last one may cover fewer than kRows
// rows.
template <class T>
void ColumnBlocks::summarise(std::span<const T> values, const ChannelColumn &column)
{
    const qsizetype rows = column.size();
    for (qsizetype b = 0; b * kRows < rows; ++b) {
        const qsizetype first = b * kRows;
        const qsizetype last = std::min(rows, first + kRows);
        Block &block = m_blocks[std::size_t(b)];
        ChannelColumn::Run run;
        // A null or NaN spoils the whole block, and runOf() then fails any run that takes the
        // block in.
        if (column.anyNull(first, last) || !ChannelColumn::scan(values, first, last, &run)) {
            block.bad = true;
            continue;
        }
        block.low = run.low;
        block.high = run.high;
        // Offsets from the block's start are stored to fit in a byte, which holds only while kRows
        // is at most 256.
        block.lowAt = std::uint8_t(run.lowAt - first);
        block.highAt = std::uint8_t(run.highAt - first);
    }
}

void ColumnBlocks::update(const ChannelColumn &column)
{
    m_identity = column.identity();
    m_size = column.size();
    // Rounded up, so kRows + 1 rows make two blocks. Each starts afresh, with no mark left from an
    // earlier column.
    m_blocks.assign(std::size_t((m_size + kRows - 1) / kRows), Block{});
    switch (column.m_kind) {
    case ChannelColumn::Kind::Double:
        summarise(column.m_f64, column);
        break;
    case ChannelColumn::Kind::Int32:
        summarise(column.m_i32, column);
        break;
    case ChannelColumn::Kind::Int64:
        summarise(column.m_i64, column);
        break;
    case ChannelColumn::Kind::None:
        break;
    }
}

bool ColumnBlocks::runOf(const ChannelColumn &column, qsizetype first, qsizetype last,
                         ChannelColumn::Run *run) const
{
    // Whole blocks from the first boundary at or after `first` to the last one at or before
    // `last`; the rows either side are read from the column.
    const qsizetype firstBlock = (first + kRows - 1) / kRows;
    const qsizetype endBlock = last / kRows;
    // From kRows + 1 to 4 * kRows + 1, the whole blocks are 2 and 3. With fewer than two whole
    // blocks, blocks of another column or rows past the summary, the column is read directly.
    if (!isFor(column) || last > m_size || endBlock - firstBlock < 2)
        return column.runOf(first, last, run);
    ChannelColumn::Run out;
    bool any = false;
    // Pieces in row order; a tie keeps the earlier row, as the scan does.
    const auto take = [&](double low, qsizetype lowAt, double high, qsizetype highAt) {
        if (!any || low < out.low) {
            out.low = low;
            out.lowAt = lowAt;
        }
        if (!any || high > out.high) {
            out.high = high;
            out.highAt = highAt;
        }
        any = true;
    };
    ChannelColumn::Run piece;
    // Rows before the first whole block. Any piece that fails makes the whole run fail, as a
    // direct scan would.
    if (first < firstBlock * kRows) {
        if (!column.runOf(first, firstBlock * kRows, &piece))
            return false;
        take(piece.low, piece.lowAt, piece.high, piece.highAt);
    }
    for (qsizetype b = firstBlock; b < endBlock; ++b) {
        const Block &block = m_blocks[std::size_t(b)];
        if (block.bad)
            return false;
        take(block.low, b * kRows + block.lowAt, block.high, b * kRows + block.highAt);
    }
    if (endBlock * kRows < last) {
        if (!column.runOf(endBlock * kRows, last, &piece))
            return false;
        take(piece.low, piece.lowAt, piece.high, piece.highAt);
    }
    // Blocks keep no end values, so the first and last come from the column.
    out.first = column.value(first);
    out.last = column.value(last - 1);
    out.lowBeforeHigh = out.lowAt <= out.highAt;
    *run = out;
    return true;
}

bool ChannelColumn::runOf(qsizetype first, qsizetype last, Run *run) const
{
    // anyNull() also rejects a run past the end, so scan() gets only rows that exist.
    if (first >= last || anyNull(first, last))
        return false;
    switch (m_kind) {
    case Kind::Double:
        return scan(m_f64, first, last, run);
    case Kind::Int32:
        return scan(m_i32, first, last, run);
    case Kind::Int64:
        return scan(m_i64, first, last, run);
    case Kind::None:
        break;
    }
    return false;
}

// Leaves m_order empty when the log is already in time order; a position is then the row itself
// and no index is stored. Without a LogTime column of doubles the index stays empty.
void TimeIndex::rebuild(const LogTable &table)
{
    m_order.clear();
    m_size = 0;
    m_times = {};
    m_tableRows = table.recordCount();
    m_columnData = nullptr;
    const int field = table.fieldIndex(u"LogTime");
    if (field < 0 || table.field(field).storage() != StorageClass::Double)
        return;
    m_times = table.doubleColumn(field);
    m_columnData = m_times.data();
    const ChannelColumn column(table, field);
    const qsizetype n = column.size();

    bool inOrder = true;
    // Stops at the first null, NaN or backward step; equal times are still in order.
    for (qsizetype r = 0; r < n && inOrder; ++r)
        inOrder = !column.isNull(r) && !std::isnan(m_times[std::size_t(r)]) &&
                  (r == 0 || m_times[std::size_t(r - 1)] <= m_times[std::size_t(r)]);
    if (inOrder) {
        m_size = n;
        return;
    }
    // Rows without a usable time are left out: times 3, null, 1 give the order 2, 0 and a size of
    // 2.
    m_order.reserve(std::size_t(n));
    for (qsizetype r = 0; r < n; ++r)
        if (!column.isNull(r) && !std::isnan(m_times[std::size_t(r)]))
            m_order.push_back(r);
    // Stable, so records with equal times keep their row order.
    std::stable_sort(m_order.begin(), m_order.end(), [this](qsizetype a, qsizetype b) {
        return m_times[std::size_t(a)] < m_times[std::size_t(b)];
    });
    m_size = qsizetype(m_order.size());
}

// Compares the record count and the address of the time column, not the times themselves.
bool TimeIndex::isStaleFor(const LogTable &table) const
{
    if (table.recordCount() != m_tableRows)
        return true;
    const int field = table.fieldIndex(u"LogTime");
    const void *data = field >= 0 && table.field(field).storage() == StorageClass::Double
                           ? static_cast<const void *>(table.doubleColumn(field).data())
                           : nullptr;
    return data != m_columnData;
}

// Binary search for the first position in [from, to) whose time is not before t; gives to when
// there is none.
qsizetype TimeIndex::lowerBound(double t, qsizetype from, qsizetype to) const
{
    qsizetype lo = from, hi = to;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (time(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

qsizetype TimeIndex::nearest(double t) const
{
    if (m_size == 0)
        return -1;
    const qsizetype i = lowerBound(t);
    if (i == 0)
        return 0;
    if (i == m_size)
        return m_size - 1;
    // A tie goes to the earlier record: for times 1 and 3, t = 2 gives the one at 1.
    return t - time(i - 1) <= time(i) - t ? i - 1 : i;
}

qsizetype TimeIndex::positionOfRow(qsizetype row) const
{
    if (row < 0)
        return -1;
    // An empty m_order means either that positions are rows or that no row has a time; m_size is 0
    // in the second case.
    if (m_order.empty())
        return m_size > 0 && row < m_size ? row : -1;
    // m_order is sorted by time, not by row, so this has to be a linear search.
    const auto it = std::find(m_order.begin(), m_order.end(), row);
    return it == m_order.end() ? -1 : qsizetype(it - m_order.begin());
}

double recordInterval(const TimeIndex &index)
{
    std::vector<double> steps;
    // An empty index makes this -1, so the reserve below is clamped to 0 and the loop does not
    // run.
    const qsizetype last = std::min(index.size() - 1, kIntervalSample);
    steps.reserve(std::size_t(std::max<qsizetype>(last, 0)));
    for (qsizetype i = 0; i < last; ++i) {
        const double step = index.time(i + 1) - index.time(i);
        // Records with equal times say nothing about the interval and would pull the median
        // towards 0.
        if (step > 0)
            steps.push_back(step);
    }
    if (steps.empty())
        return 0.0;
    // The lower middle of an even count: a step that occurs, not the mean of two.
    const auto middle = steps.begin() + std::ptrdiff_t((steps.size() - 1) / 2);
    // A partial sort is enough, as just the middle step is needed. For 0.2, 5, 0.2, 0.4 it is 0.2,
    // so one long pause does not distort the result.
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

} // namespace tq
