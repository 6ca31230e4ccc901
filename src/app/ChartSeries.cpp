// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ChartSeries.h"

#include "store/LogTable.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tq {

// Reads numeric log columns in place and reduces stretches of rows to a first, last, lowest and
// highest value. ChannelColumn picks one typed span by storage class and scans it; RunBlocks
// stores such results for whole blocks and joins them with scans of the partial ends. TimeIndex
// finds rows by time with a binary search, going through a sorted row list when the table is not
// in time order. Columns and index hold spans into memory they do not own, so they must not be
// used after that memory moves.
ChannelColumn::ChannelColumn(const LogTable &table, int field)
{
    if (field < 0 || field >= table.fieldCount())
        return;
    const qsizetype rows = table.recordCount();
    m_nulls = table.nullBitmap(field);
    // One bitmap word covers 64 rows. With too few words the column stays empty, so isNull and
    // anyNull can index the bitmap for every row below m_size.
    if (qsizetype(m_nulls.size()) * 64 < rows)
        return;
    switch (table.field(field).storage()) {
    case StorageClass::Double:
        m_f64 = table.doubleColumn(field);
        m_kind = Kind::Double;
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
    // Rows past the end count as null, which makes runOf refuse them before scan touches the
    // values.
    if (last > m_size)
        return true;
    // Whole bitmap words at a time: a run of rows is a few words.
    qsizetype row = first;
    while (row < last) {
        // Rows [60, 70) are tested as bits 60 to 63 of word 0, then bits 0 to 5 of word 1.
        const std::size_t word = std::size_t(row >> 6);
        const int bit = int(row & 63);
        const qsizetype inWord = std::min<qsizetype>(64 - bit, last - row);
        // A full word gets its mask directly, because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t mask =
            (inWord == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << inWord) - 1)) << bit;
        if (m_nulls[word] & mask)
            return true;
        row += inWord;
    }
    return false;
}

template <class T>
bool ChannelColumn::scan(std::span<const T> values, qsizetype first, qsizetype last, Run *run)
{
    const T *v = values.data();
    T low = v[first], high = v[first];
    qsizetype lowAt = first, highAt = first;
    // NaN fails both comparisons in the loop and would silently drop out of the extremes, so it is
    // recorded separately.
    bool nan = false;
    for (qsizetype i = first + 1; i < last; ++i) {
        const T x = v[i];
        if constexpr (std::is_floating_point_v<T>)
            nan |= x != x;
        // Strict comparisons keep the first row that reaches each extreme, the rule joined()
        // follows for ties.
        if (x < low) {
            low = x;
            lowAt = i;
        } else if (x > high) {
            high = x;
            highAt = i;
        }
    }
    if constexpr (std::is_floating_point_v<T>)
        nan |= v[first] != v[first];
    if (nan)
        return false;
    run->first = double(v[first]);
    run->last = double(v[last - 1]);
    run->low = double(low);
    run->high = double(high);
    // In a constant run both positions are the first row, which counts as low before high.
    run->lowBeforeHigh = lowAt <= highAt;
    return true;
}

bool ChannelColumn::runOf(qsizetype first, qsizetype last, Run *run) const
{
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

RunBlocks::RunBlocks(const ChannelColumn &column)
{
    // Rows after the last whole block get no summary; runOf scans them from the column.
    const qsizetype count = column.size() / kBlock;
    m_blocks.resize(std::size_t(count));
    for (qsizetype b = 0; b < count; ++b) {
        Block &block = m_blocks[std::size_t(b)];
        block.usable = column.runOf(b * kBlock, (b + 1) * kBlock, &block.run);
    }
}

namespace {

// The run of two neighbouring runs, `a` before `b`. An extreme that both reach is taken from
// `a`, as a scan takes the first row that reaches it.
ChannelColumn::Run joined(const ChannelColumn::Run &a, const ChannelColumn::Run &b)
{
    ChannelColumn::Run out;
    out.first = a.first;
    out.last = b.last;
    const bool lowFromA = a.low <= b.low;
    const bool highFromA = a.high >= b.high;
    out.low = lowFromA ? a.low : b.low;
    out.high = highFromA ? a.high : b.high;
    // When both extremes come from one side, that side's order holds. Otherwise the low is first
    // only if it comes from `a`: with 3..9 before 1..5, the low 1 follows the high 9.
    if (lowFromA == highFromA)
        out.lowBeforeHigh = lowFromA ? a.lowBeforeHigh : b.lowBeforeHigh;
    else
        out.lowBeforeHigh = lowFromA;
    return out;
}

} // namespace

bool RunBlocks::runOf(const ChannelColumn &column, qsizetype first, qsizetype last,
                      ChannelColumn::Run *run) const
{
    // Whole blocks inside [first, last): [firstBlock, endBlock).
    const qsizetype firstBlock = (first + kBlock - 1) / kBlock;
    // For rows [300, 1100) this gives blocks 2 and 3, leaving 300..511 and 1024..1099 to be
    // scanned.
    const qsizetype endBlock = std::min(last / kBlock, qsizetype(m_blocks.size()));
    if (first < 0 || endBlock - firstBlock < 2)
        return column.runOf(first, last, run);
    // Collected locally, so *run stays unchanged when a later part fails.
    ChannelColumn::Run out;
    bool started = false;
    const auto add = [&](const ChannelColumn::Run &part) {
        out = started ? joined(out, part) : part;
        started = true;
    };
    ChannelColumn::Run part;
    if (first < firstBlock * kBlock) {
        if (!column.runOf(first, firstBlock * kBlock, &part))
            return false;
        add(part);
    }
    for (qsizetype b = firstBlock; b < endBlock; ++b) {
        const Block &block = m_blocks[std::size_t(b)];
        if (!block.usable)
            return false;
        add(block.run);
    }
    if (endBlock * kBlock < last) {
        if (!column.runOf(endBlock * kBlock, last, &part))
            return false;
        add(part);
    }
    *run = out;
    return true;
}

void TimeIndex::rebuild(const LogTable &table)
{
    m_order.clear();
    m_size = 0;
    m_times = {};
    m_tableRows = table.recordCount();
    // Stays null without a usable LogTime column, matching what isStaleFor computes then, so such
    // a table is not reported stale on every call.
    m_columnData = nullptr;
    const int field = table.fieldIndex(u"LogTime");
    if (field < 0 || table.field(field).storage() != StorageClass::Double)
        return;
    m_times = table.doubleColumn(field);
    m_columnData = m_times.data();
    const ChannelColumn column(table, field);
    const qsizetype n = column.size();

    // Equal neighbouring times still count as in order; a null, a NaN or a step back ends the
    // check.
    bool inOrder = true;
    for (qsizetype r = 0; r < n && inOrder; ++r)
        inOrder = !column.isNull(r) && !std::isnan(m_times[std::size_t(r)]) &&
                  (r == 0 || m_times[std::size_t(r - 1)] <= m_times[std::size_t(r)]);
    if (inOrder) {
        m_size = n;
        return;
    }
    m_order.reserve(std::size_t(n));
    // NaN must be left out before sorting, as it would break the ordering the sort requires.
    for (qsizetype r = 0; r < n; ++r)
        if (!column.isNull(r) && !std::isnan(m_times[std::size_t(r)]))
            m_order.push_back(r);
    // Stable, so rows with equal times keep their table order.
    std::stable_sort(m_order.begin(), m_order.end(), [this](qsizetype a, qsizetype b) {
        return m_times[std::size_t(a)] < m_times[std::size_t(b)];
    });
    m_size = qsizetype(m_order.size());
}

bool TimeIndex::isStaleFor(const LogTable &table) const
{
    if (table.recordCount() != m_tableRows)
        return true;
    const int field = table.fieldIndex(u"LogTime");
    const void *data = field >= 0 && table.field(field).storage() == StorageClass::Double
                           ? static_cast<const void *>(table.doubleColumn(field).data())
                           : nullptr;
    // Only the address is compared, so times rewritten in place need an explicit rebuild.
    return data != m_columnData;
}

// Positions before lo are earlier than t, and those from hi on are not. For times 1, 2, 2, 3 and t
// = 2 the result is 1, the first of the equals.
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
    // A tie goes to the earlier position: 1.5 between times 1 and 2 picks 1.
    return t - time(i - 1) <= time(i) - t ? i - 1 : i;
}

qsizetype TimeIndex::positionOfRow(qsizetype row) const
{
    if (row < 0)
        return -1;
    // The list is also empty when no row has a time; m_size is then 0 and the answer is -1.
    if (m_order.empty())
        return m_size > 0 && row < m_size ? row : -1;
    // The list is sorted by time, not by row number, so this search has to be linear.
    const auto it = std::find(m_order.begin(), m_order.end(), row);
    return it == m_order.end() ? -1 : qsizetype(it - m_order.begin());
}

} // namespace tq
