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
};

// A seeded, reproducible engine run: a short idle, then drives of full-throttle pulls through
// the gears to about 7000 rpm, shifts, cruising and lift-off back to idle, with the engine
// warming up. Same seed and parameters, same samples, on every platform (no standard
// distributions, whose output is implementation-defined).
std::vector<RawChannels> generateEngineRun(int count, const EngineRunParams &params);

} // namespace tq
