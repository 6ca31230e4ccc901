#include "app/ChartSeries.h"

#include "store/LogTable.h"

#include <algorithm>
#include <cmath>

namespace tq {

ChannelColumn::ChannelColumn(const LogTable &table, int field) {
    if (field < 0 || field >= table.fieldCount())
        return;
    const qsizetype rows = table.recordCount();
    m_nulls = table.nullBitmap(field);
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

void TimeIndex::rebuild(const LogTable &table) {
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
    for (qsizetype r = 0; r < n && inOrder; ++r)
        inOrder = !column.isNull(r) && !std::isnan(m_times[std::size_t(r)]) &&
                  (r == 0 || m_times[std::size_t(r - 1)] <= m_times[std::size_t(r)]);
    if (inOrder) {
        m_size = n;
        return;
    }
    m_order.reserve(std::size_t(n));
    for (qsizetype r = 0; r < n; ++r)
        if (!column.isNull(r) && !std::isnan(m_times[std::size_t(r)]))
            m_order.push_back(r);
    std::stable_sort(m_order.begin(), m_order.end(), [this](qsizetype a, qsizetype b) {
        return m_times[std::size_t(a)] < m_times[std::size_t(b)];
    });
    m_size = qsizetype(m_order.size());
}

bool TimeIndex::isStaleFor(const LogTable &table) const {
    if (table.recordCount() != m_tableRows)
        return true;
    const int field = table.fieldIndex(u"LogTime");
    const void *data = field >= 0 && table.field(field).storage() == StorageClass::Double
                           ? static_cast<const void *>(table.doubleColumn(field).data())
                           : nullptr;
    return data != m_columnData;
}

qsizetype TimeIndex::lowerBound(double t) const {
    qsizetype lo = 0, hi = m_size;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (time(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

qsizetype TimeIndex::nearest(double t) const {
    if (m_size == 0)
        return -1;
    const qsizetype i = lowerBound(t);
    if (i == 0)
        return 0;
    if (i == m_size)
        return m_size - 1;
    return t - time(i - 1) <= time(i) - t ? i - 1 : i;
}

qsizetype TimeIndex::positionOfRow(qsizetype row) const {
    if (row < 0)
        return -1;
    if (m_order.empty())
        return m_size > 0 && row < m_size ? row : -1;
    const auto it = std::find(m_order.begin(), m_order.end(), row);
    return it == m_order.end() ? -1 : qsizetype(it - m_order.begin());
}

} // namespace tq
