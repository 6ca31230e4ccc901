// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/RangeStatistics.h"

#include "chart/ChartSeries.h"

#include <algorithm>

namespace tq {

// Reduces the positions between two cursors to a time span, the extremes and a mean, in one pass
// that takes each position through the time index to its table row.
RangeStatistics rangeStatistics(const TimeIndex &index, const ChannelColumn &column,
                                qsizetype first, qsizetype last, std::span<const std::uint8_t> pass)
{
    RangeStatistics s;
    if (index.isEmpty())
        return s;
    if (first > last)
        std::swap(first, last);
    first = std::clamp<qsizetype>(first, 0, index.size() - 1);
    last = std::clamp<qsizetype>(last, 0, index.size() - 1);
    s.timeSpan = index.time(last) - index.time(first);
    // Kahan summation keeps the mean of a million rows exact to the last digits shown.
    double sum = 0, compensation = 0;
    for (qsizetype i = first; i <= last; ++i) {
        const qsizetype row = index.row(i);
        // Both tests take the table row, not the position i, because the null bitmap and the
        // filter bytes are laid out by row.
        if (column.isNull(row) ||
            (!pass.empty() && (std::size_t(row) >= pass.size() || !pass[std::size_t(row)])))
            continue;
        const double v = column.value(row);
        // The first value seeds both extremes; starting from 0 would give the values 3 and 5 a
        // minimum of 0.
        if (s.values == 0) {
            s.minimum = s.maximum = v;
        } else {
            s.minimum = std::min(s.minimum, v);
            s.maximum = std::max(s.maximum, v);
        }
        const double y = v - compensation;
        const double t = sum + y;
        compensation = (t - sum) - y;
        sum = t;
        ++s.values;
    }
    if (s.values > 0)
        s.mean = sum / double(s.values);
    return s;
}

} // namespace tq
