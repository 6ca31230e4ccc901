// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartChannels.h"

#include "store/LogTable.h"

namespace tq {

// Holds the chart's fixed tables of channel names, vertical ranges and field units, all looked up
// by position. The names and the range rows must stay in ChartChannel order. A chart entry reaches
// its unit through chartChannelField() and the same fieldUnit() lookup that log fields use. For a
// display unit outside its table, the ranges keep their current row, while the unit texts fall
// back to the first one.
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

// One row per ChartChannel, in enum order, since at() indexes by entry. The starting Load and
// Water Temperature rows match none of the rows that ApplyDisplaySettings() can put there.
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
    // Indexed by pressure unit: kPa, psi, bar, inHg. The rows cover about the same span, as
    // -100..400 kPa is -1..4 bar.
    static constexpr std::array<ChannelRange, 4> load{
        {{-100, 400}, {-45, 180}, {-1, 4}, {-30, 120}}};
    // Celsius, Fahrenheit, kelvin: 180 degrees Celsius is 356 Fahrenheit, rounded up to 360.
    static constexpr std::array<ChannelRange, 3> water{{{-20, 180}, {-4, 360}, {253, 453}}};
    // The two units are tested separately, so a bad one does not stop the other from being
    // applied.
    if (pressureUnit >= 0 && pressureUnit < int(load.size()))
        m_rows[chLoad] = load[std::size_t(pressureUnit)];
    if (temperatureUnit >= 0 && temperatureUnit < int(water.size()))
        m_rows[chWaterTemp] = water[std::size_t(temperatureUnit)];
}

namespace {

// How each DataLog field's unit is found: a fixed text, or one that follows a display setting.
enum class UnitKind { Fixed, Pressure, Temperature, AirFuel };
struct FieldUnit {
    UnitKind kind;
    // Read for UnitKind::Fixed alone; the other kinds choose their text from DisplayUnits.
    const char16_t *text; // the fixed text
};
// The row number is the field's position in the DataLog layout, so a new or moved field needs the
// same change here.
constexpr std::array<FieldUnit, 13> kFieldUnits{{
    {UnitKind::Fixed, u""},           // RecordNumber
    {UnitKind::Fixed, u"s"},          // LogTime
    {UnitKind::Fixed, u"rpm"},        // RPM
    {UnitKind::Pressure, u""},        // Pressure
    {UnitKind::AirFuel, u""},         // FR1
    {UnitKind::AirFuel, u""},         // FR2
    {UnitKind::Fixed, u"\u00b0BTDC"}, // IgnTiming
    {UnitKind::Fixed, u"%"},          // TPS
    {UnitKind::Fixed, u"ms"},         // InjMS
    {UnitKind::Fixed, u"V"},          // BatVolts
    {UnitKind::Temperature, u""},     // WTemp
    {UnitKind::Temperature, u""},     // ATemp
    {UnitKind::Fixed, u""},           // StagedInj: a value as logged
}};
// Catches a row too many or too few, but not two rows swapped.
static_assert(kFieldUnits.size() == std::size_t(LogTable::StagedInj) + 1);

} // namespace

QString fieldUnit(int field, const DisplayUnits &units)
{
    if (field < 0 || field >= int(kFieldUnits.size()))
        return {};
    const FieldUnit &f = kFieldUnits[std::size_t(field)];
    switch (f.kind) {
    case UnitKind::Fixed:
        return QString::fromUtf16(f.text);
    case UnitKind::Pressure: {
        static const std::array<QString, 4> pressure{QStringLiteral("kPa"), QStringLiteral("psi"),
                                                     QStringLiteral("bar"), QStringLiteral("inHg")};
        return units.pressureUnit >= 0 && units.pressureUnit < int(pressure.size())
                   ? pressure[std::size_t(units.pressureUnit)]
                   : pressure[0];
    }
    case UnitKind::Temperature: {
        static const std::array<QString, 3> temperature{
            QStringLiteral("\u00b0C"), QStringLiteral("\u00b0F"), QStringLiteral("K")};
        return units.temperatureUnit >= 0 && units.temperatureUnit < int(temperature.size())
                   ? temperature[std::size_t(units.temperatureUnit)]
                   : temperature[0];
    }
    case UnitKind::AirFuel:
        return units.lambda ? QStringLiteral("\u03bb") : QStringLiteral("AFR");
    }
    return {};
}

QString fieldUnit(QStringView name, const DisplayUnits &units)
{
    // Built once, on the first call. The position found here is used as the row in kFieldUnits, so
    // both must follow the same order.
    static const QList<FieldDef> fields = LogTable::dataLogFields();
    for (int f = 0; f < fields.size(); ++f) {
        if (name.compare(fields.at(f).name, Qt::CaseInsensitive) == 0)
            return fieldUnit(f, units);
    }
    return {};
}

QString chartChannelUnit(int entry, const DisplayUnits &units)
{
    // The entry must be tested before it is mapped: -1 would become field 1 and give LogTime's
    // "s".
    return isChartChannel(entry) ? fieldUnit(chartChannelField(entry), units) : QString();
}

QString withUnit(const QString &caption, const QString &unit)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the caption stays as
    // it is.
    return unit.isEmpty() ? caption : QStringLiteral("%1 (%2)").arg(caption, unit);
}

} // namespace tq
