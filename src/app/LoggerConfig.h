// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/EcuMemoryMap.h"

#include <QString>

#include <array>

namespace tq {

struct ConfigLocation {
    int location;
    const char *key;     // command-line name
    const char *caption; // the settings window's caption
};

// The sixteen configuration settings in the settings window's order.
const std::array<ConfigLocation, 16> &configLocations();

// Longest logging time in minutes: capacity / record bytes / rate / 60; 0 when either is 0.
double CalcLogTime(int recordBytes, int rate);

// The logging time as the settings window shows it: "00#.00 Minutes".
QString formatLogMinutes(double minutes);

} // namespace tq
