// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/BandPolicy.h"

namespace tq {

// Turns channel entries into the vertical ranges of the chart's bands. chartBandRanges() applies
// the display units to one ChannelRanges and sends each entry through chartBandRange(), which
// scales the air/fuel channels.
ChannelRange chartBandRange(int entry, const ChannelRanges &ranges, double airFuelScale)
{
    // Tested first because at() throws outside the table; such a band gets 0..0.
    if (!isChartChannel(entry))
        return {};
    ChannelRange range = ranges.at(entry);
    // With a scale of 0.5, 10..16 becomes 5..8.
    if (isAirFuelChannel(entry))
        range = {range.minimum * airFuelScale, range.maximum * airFuelScale};
    return range;
}

std::array<ChannelRange, kChartBands> chartBandRanges(const std::array<int, kChartBands> &entries,
                                                      int pressureUnit, int temperatureUnit,
                                                      double airFuelScale)
{
    ChannelRanges ranges;
    ranges.ApplyDisplaySettings(pressureUnit, temperatureUnit);
    std::array<ChannelRange, kChartBands> out;
    for (std::size_t b = 0; b < out.size(); ++b)
        out[b] = chartBandRange(entries[b], ranges, airFuelScale);
    return out;
}

} // namespace tq
