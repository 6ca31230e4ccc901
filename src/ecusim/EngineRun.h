// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

namespace tq {

// Raw channel values of one logger sample, in channel order 0 to 9 (engine speed, load,
// air/fuel ratio, timing, throttle, injector time, battery, engine temperature, air
// temperature, staged injection), in the units the logger stores them.
using RawChannels = std::array<quint16, 10>;

struct EngineRunParams {
    quint32 seed = 1;
    int samplesPerSecond = 5;
    int ecuModel = 1;   // 0 = the boosted model whose air temperature and high boost scale differ
    int boostRange = 0; // 1 = high boost: load is stored at half resolution
    // The wideband reads the engine's mixture this late (seconds) and through a first-order lag
    // of this time constant (seconds); 0 and 0 give the mixture itself.
    double lambdaDeadTime = 0.1;
    double lambdaLag = 0.15;
};

// A seeded, reproducible engine run: a short idle, then drives of full-throttle pulls through
// the gears to about 7000 rpm, shifts, cruising with steps of load at a steady speed, and
// lift-off back to idle, with the engine warming up; the second pull runs lean for a moment. Same
// seed and parameters, same samples, on every platform (no standard distributions, whose output is
// implementation-defined).
std::vector<RawChannels> generateEngineRun(int count, const EngineRunParams &params);

// What a wideband behind a dead time and a first-order lag reads at each sample, from the
// mixture of each sample (held until the next one), `dt` seconds apart.
std::vector<double> lambdaSensorReadings(const std::vector<double> &mixture, double dt,
                                         double deadTime, double lag);

} // namespace tq
