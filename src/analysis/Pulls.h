// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/HealthChecks.h"

#include <vector>

namespace tq {

class ChannelSource;

struct PullOptions {
    double throttle = 90.0;  // TPS at or above this is full throttle
    double minSeconds = 1.5; // from the stretch's first row to its last
    double minRise = 1000.0; // RPM from the stretch's start to its highest point
};

// A full-throttle pull: a stretch at full throttle that lasted and revved.
struct Pull {
    StretchRows rows;
    double rpmStart = 0.0;
    double rpmPeak = 0.0;
    double peakTime = 0.0;             // LogTime of the first row at the peak
    double risePerSecond = 0.0;        // (peak - start) / (peak time - start time)
    ChannelSpan airFuel, timing, load; // FR1, IgnTiming, Pressure over the stretch
};

// The pulls of a log, in time order. A null TPS breaks a stretch. Needs LogTime, TPS and RPM;
// without one of them there are none.
std::vector<Pull> findPulls(const ChannelSource &source, const PullOptions &options = {});

// "Pull: 3.2 s at 104.2 s, 2950 to 6900 rpm (1234 rpm/s), FR1 11.6 to 12.4".
QString pullText(const Pull &p);

} // namespace tq
