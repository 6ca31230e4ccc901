// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

namespace tq {

// Logger memory in bytes, which bounds the logging time and the records of a download.
inline constexpr int LoggerCapacityBytes = 53119;

// ECU memory locations of the logger configuration (all on-board 8-bit memory).
namespace loc {
inline constexpr int EcuModel = 4033;
inline constexpr int BoostRange = 4034;
inline constexpr int StartRpm = 4035; // index n = n x 50 rpm
inline constexpr int LogRate = 4036;  // records per second, 0 = no logger
inline constexpr int StopRpm = 4037;
inline constexpr int StopCount = 4038; // samples of delay before stopping
inline constexpr int FirstChannelEnable = 4048; // 4048..4057, channels 0..9
} // namespace loc

struct ConfigLocation {
    int location;
    const char *key;     // command-line name
    const char *caption; // the settings window's caption
};

// The sixteen configuration settings in the settings window's order.
const std::array<ConfigLocation, 16> &configLocations();

// Bytes a record takes for the channels set in enabledMask (bit c = channel c): injector time
// takes two, every other channel one.
int recordBytesFor(unsigned enabledMask);

// Longest logging time in minutes: capacity / record bytes / rate / 60; 0 when either is 0.
double CalcLogTime(int recordBytes, int rate);

// The logging time as the settings window shows it: "00#.00 Minutes".
QString formatLogMinutes(double minutes);

} // namespace tq
