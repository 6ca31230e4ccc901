// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/ChartChannels.h"

#include <array>

namespace tq {

// Which vertical range a band is drawn against. Each band is drawn against the range of the
// channel it shows; the air/fuel channels' ranges are in what the display shows (AFR, or
// lambda when airFuelScale is 1 / the stoichiometric ratio).
ChannelRange chartBandRange(int entry, const ChannelRanges &ranges, double airFuelScale = 1.0);

// The channels whose range follows the display settings (Load, Water Temperature): a band
// showing one is given its new range when the settings change; any other band keeps its own.
inline constexpr bool followsDisplaySettings(int entry)
{
    return entry == chLoad || entry == chWaterTemp;
}

// The bands' ranges for these channel entries, display settings applied: what the main window
// gives the chart at start.
std::array<ChannelRange, kChartBands> chartBandRanges(const std::array<int, kChartBands> &entries,
                                                      int pressureUnit, int temperatureUnit,
                                                      double airFuelScale = 1.0);

} // namespace tq
