// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ChartChannels.h"

namespace tq {

// Supplies the titles, the index check and the vertical ranges of the chart's channels. All of
// them use the same entry number, so the name list, the rows set in the constructor and the
// ChartChannel enumeration must keep one order. The ranges start from fixed limits, and
// ApplyDisplaySettings then replaces two rows from tables indexed by unit.
QStringList chartChannelNames()
{
    return {QStringLiteral("RPM"),
            QStringLiteral("Load"),
            QStringLiteral("Lamda 1"),
            QStringLiteral("Lamda 2"),
            QStringLiteral("Ignition Timing"),
            QStringLiteral("Throttle Position"),
            QStringLiteral("Injector Duty"),
            QStringLiteral("Battery Voltage"),
            QStringLiteral("Water Temperature"),
            QStringLiteral("Air Temperature")};
}

bool isChartChannel(int entry)
{
    return entry >= 0 && entry < kChartChannels;
}

ChannelRanges::ChannelRanges()
    : m_rows{{{0, 9500},
              {-90, 150},
              {10, 16},
              {0, 16},
              {0, 50},
              {0, 100},
              {0, 40},
              {7, 16},
              {60, 230},
              {0, 100}}}
{
}

void ChannelRanges::ApplyDisplaySettings(int pressureUnit, int temperatureUnit)
{
    static constexpr std::array<ChannelRange, 4> load{
        {{-100, 400}, {-45, 180}, {-1, 4}, {-30, 120}}};
    static constexpr std::array<ChannelRange, 3> water{{{-20, 180}, {-4, 360}, {253, 453}}};
    // Each unit is checked by itself, so one bad value does not stop the other from applying.
    // Pressure unit 1 gives Load -45..180.
    if (pressureUnit >= 0 && pressureUnit < int(load.size()))
        m_rows[chLoad] = load[std::size_t(pressureUnit)];
    if (temperatureUnit >= 0 && temperatureUnit < int(water.size()))
        m_rows[chWaterTemp] = water[std::size_t(temperatureUnit)];
}

} // namespace tq
