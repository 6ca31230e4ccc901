// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LoggerConfig.h"

#include <cmath>

namespace tq {

// Holds the table of logger settings and works out how long the logger can record. A channel mask
// gives the bytes of a record, these and the log rate give minutes, and the minutes become display
// text. The table is built on the first call and lives until the program ends, so callers may keep
// the reference.
const std::array<ConfigLocation, 16> &configLocations()
{
    static const std::array<ConfigLocation, 16> table = {{
        {4048, "rpm", "RPM"},
        {4049, "load", "Load"},
        {4050, "af", "A/F ratio"},
        {4051, "timing", "Timing"},
        {4052, "tps", "TPS"},
        {4053, "injector", "Injector Time"},
        {4054, "battery", "Battery Volts"},
        {4055, "engine-temp", "Engine Temp"},
        {4056, "air-temp", "Air Temp"},
        {4057, "staged", "Staged Injection"},
        {loc::StartRpm, "start-rpm", "RPM to start logging"},
        {loc::StopRpm, "stop-rpm", "RPM to stop logging"},
        {loc::LogRate, "rate", "Data log rate"},
        {loc::StopCount, "stop-delay", "Delay before stopping"},
        {loc::EcuModel, "ecu", "Select ECU"},
        {loc::BoostRange, "boost", "Corvel Boost Range"},
    }};
    return table;
}

int recordBytesFor(unsigned enabledMask)
{
    int bytes = 0;
    for (int c = 0; c < 10; ++c) {
        // Bits above channel 9 are ignored. Mask 0x21 (channels 0 and 5) gives 1 + 2 = 3 bytes.
        if (enabledMask & (1u << c))
            bytes += c == 5 ? 2 : 1;
    }
    return bytes;
}

double CalcLogTime(int recordBytes, int rate)
{
    // Rate 0 means no logger, and an empty mask gives 0 bytes; neither may reach the divisions.
    if (recordBytes <= 0 || rate <= 0)
        return 0.0;
    // The cast keeps every division in floating point: 3 bytes at rate 10 give 53119 / 3 / 10 /
    // 60, about 29.51 minutes.
    return double(LoggerCapacityBytes) / recordBytes / rate / 60.0;
}

QString formatLogMinutes(double minutes)
{
    // Two decimals rounded half away from zero, at least three integer digits.
    const auto hundredths = static_cast<long long>(std::llround(minutes * 100.0));
    // Splitting after the rounding lets a carry reach the minutes: 9.999 becomes 1000 hundredths,
    // shown as "010.00 Minutes".
    const long long whole = hundredths / 100;
    const long long frac = hundredths % 100;
    return QStringLiteral("%1.%2 Minutes")
        .arg(whole, 3, 10, QLatin1Char('0'))
        .arg(frac, 2, 10, QLatin1Char('0'));
}

} // namespace tq
