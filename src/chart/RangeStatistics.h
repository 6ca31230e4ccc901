// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <span>

namespace tq {

class ChannelColumn;
class TimeIndex;

// What the chart's two cursors report for one band: the time between them and the minimum,
// maximum and mean of the band's channel over the rows between them (both ends included).
struct RangeStatistics {
    double timeSpan = 0;  // time at the later cursor minus time at the earlier one
    qsizetype values = 0; // rows with a value; null rows are not counted
    double minimum = 0;   // the three below only mean something when values > 0
    double maximum = 0;
    double mean = 0;
};

// Statistics over the positions [first, last] of the time index (in either order). Positions
// outside the index are clamped to it; an empty index gives all zeros. With `pass` (one byte a
// table row, as a row filter gives it), rows whose byte is 0, or that it does not reach, are
// left out like null rows.
[[nodiscard]] RangeStatistics rangeStatistics(const TimeIndex &index, const ChannelColumn &column,
                                              qsizetype first, qsizetype last,
                                              std::span<const std::uint8_t> pass = {});

} // namespace tq
