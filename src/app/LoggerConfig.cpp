// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LoggerConfig.h"

#include <cmath>

namespace tq {

// Ties each ECU location to its command-line key and caption, and works out how long a log can
// run. CalcLogTime yields minutes and formatLogMinutes turns minutes into display text; nothing
// here talks to the ECU.
const std::array<ConfigLocation, 16> &configLocations()
{
    // Built once, on the first call, and shared by reference. A seventeenth row fails to compile,
    // but a missing one leaves a last entry with null key and caption.
    static const std::array<ConfigLocation, 16> table = {{
        {channelEnableLocation(0), "rpm", "RPM"},
        {channelEnableLocation(1), "load", "Load"},
        {channelEnableLocation(2), "af", "A/F ratio"},
        {channelEnableLocation(3), "timing", "Timing"},
        {channelEnableLocation(4), "tps", "TPS"},
        {channelEnableLocation(5), "injector", "Injector Time"},
        {channelEnableLocation(6), "battery", "Battery Volts"},
        {channelEnableLocation(7), "engine-temp", "Engine Temp"},
        {channelEnableLocation(8), "air-temp", "Air Temp"},
        {channelEnableLocation(9), "staged", "Staged Injection"},
        {loc::StartRpm, "start-rpm", "RPM to start logging"},
        {loc::StopRpm, "stop-rpm", "RPM to stop logging"},
        {loc::LogRate, "rate", "Data log rate"},
        {loc::StopCount, "stop-delay", "Delay before stopping"},
        {loc::EcuModel, "ecu", "Select ECU"},
        {loc::BoostRange, "boost", "Corvel Boost Range"},
    }};
    return table;
}

double CalcLogTime(int recordBytes, int rate)
{
    if (recordBytes <= 0 || rate <= 0)
        return 0.0;
    // The cast keeps the whole chain in floating point: capacity over record bytes gives records,
    // over rate seconds, over 60 minutes.
    return double(LoggerCapacityBytes) / recordBytes / rate / 60.0;
}

QString formatLogMinutes(double minutes)
{
    // Two decimals rounded half away from zero, at least three integer digits.
    const auto hundredths = static_cast<long long>(std::llround(minutes * 100.0));
    // 7.256 minutes gives 726 hundredths, so whole is 7 and frac 26: "007.26 Minutes".
    const long long whole = hundredths / 100;
    const long long frac = hundredths % 100;
    return QStringLiteral("%1.%2 Minutes")
        .arg(whole, 3, 10, QLatin1Char('0'))
        .arg(frac, 2, 10, QLatin1Char('0'));
}

} // namespace tq
