// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

namespace tq {

// The ten channels the chart's four bands can show. Entry i shows log field i + 2 (RPM is
// entry 0, field 2).
inline constexpr int kChartChannels = 10;
inline constexpr int kChartBands = 4;
enum ChartChannel {
    chRPM,
    chLoad,
    chLamda1,
    chLamda2,
    chIgnition,
    chThrottle,
    chInjector,
    chBattery,
    chWaterTemp,
    chAirTemp,
};
// The air/fuel entries, which can be shown as lambda.
inline constexpr bool isAirFuelChannel(int entry)
{
    return entry == chLamda1 || entry == chLamda2;
}
// The entries the four bands show at start: RPM, Load, Lamda 1, Throttle Position.
inline constexpr std::array<int, kChartBands> kInitialChannels{chRPM, chLoad, chLamda1, chThrottle};

// "RPM", "Load", "Lamda 1", ...: the texts of the axis lists and the traces' titles.
QStringList chartChannelNames();
inline constexpr int chartChannelField(int entry)
{
    return entry + 2;
}
bool isChartChannel(int entry);

struct ChannelRange {
    double minimum = 0;
    double maximum = 0;
    friend bool operator==(const ChannelRange &, const ChannelRange &) = default;
};

// The fixed vertical range of every channel. Two rows follow the display settings of the
// settings file (Load by the pressure unit, Water Temperature by the temperature unit).
class ChannelRanges {
public:
    ChannelRanges(); // Load -90..150 and Water Temperature 60..230 until display settings apply
    ChannelRange at(int entry) const { return m_rows.at(std::size_t(entry)); }
    // Overwrites the Load and Water Temperature rows; a unit outside the tables leaves its row.
    void ApplyDisplaySettings(int pressureUnit, int temperatureUnit);
    friend bool operator==(const ChannelRanges &, const ChannelRanges &) = default;

private:
    std::array<ChannelRange, kChartChannels> m_rows;
};

// What the values of the log's fields are in, as the display is set: the settings file's pressure
// and temperature units (APPLICATION/Press and Temp, which the Load and Water Temperature ranges
// follow) and the air/fuel display (AFR or lambda).
struct DisplayUnits {
    int pressureUnit = 0;    // 0 kPa, 1 psi, 2 bar, 3 inHg; other values count as kPa
    int temperatureUnit = 0; // 0 degrees Celsius, 1 Fahrenheit, 2 kelvin; other values Celsius
    bool lambda = false;
    friend bool operator==(const DisplayUnits &, const DisplayUnits &) = default;
};

// The unit of the log field at this position of the DataLog layout ("rpm", "kPa", "AFR", ...);
// "" for a field without one (RecordNumber, StagedInj) and for a position outside the layout.
QString fieldUnit(int field, const DisplayUnits &units);
// The same by the field's name, as a log of another layout or the analysis's channels name it;
// "" for a name that is not one of the log's fields.
QString fieldUnit(QStringView name, const DisplayUnits &units);
// The unit of a chart channel entry (0..9); "" outside the ten.
QString chartChannelUnit(int entry, const DisplayUnits &units);
// "caption (unit)", or the caption alone when there is no unit.
QString withUnit(const QString &caption, const QString &unit);

} // namespace tq
