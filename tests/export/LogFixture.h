// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ChannelDecoding.h"
#include "store/LogTable.h"

#include <cmath>

namespace tq::test {

// A log as a download leaves it: raw logger values of an engine run decoded by the download's
// own row filling, for the boosted model at high boost (air temperature with five decimals,
// injector times of three), every channel filled, FR2 null. At `rate` 10 LogTime runs 0.1, 0.2,
// ...; at 3 it carries the sixteen-digit decimals of thirds.
inline void fillRealisticLog(LogTable &t, int rows, unsigned seed = 7, int rate = 10)
{
    t.disableControls();
    t.empty();
    t.reserve(rows);
    unsigned s = seed;
    auto noise = [&s](int range) {
        s = s * 1103515245u + 12345u;
        return int((s >> 16) % unsigned(range));
    };
    const DecodeSettings settings{rate, kEcuModelCorvel, kBoostHigh};
    for (int i = 0; i < rows; ++i) {
        const double swing = 1 + std::sin(i / 50.0); // 0 to 2
        RawRecord raw{};
        raw[0] = 16 + int(60 * swing) + noise(3);       // rpm / 50
        raw[1] = 50 + int(80 * swing) + noise(5);       // load, 2v - 100 at high boost
        raw[2] = 110 + noise(60);                       // air/fuel x 10
        raw[3] = 25 + noise(150);                       // timing / 0.2
        raw[4] = int(50 * swing);                       // throttle
        raw[5] = 400 + int(1500 * swing) + noise(1000); // injector time / 0.002
        raw[6] = 120 + noise(25);                       // battery x 10
        raw[7] = 90 + noise(30);                        // engine temperature + 20
        raw[8] = 117 + noise(139);                      // air temperature of the boosted model
        raw[9] = noise(256);                            // staged injection
        fillLogRow(t, t.insert(), i + 1, raw, false, settings);
    }
    t.post();
    t.enableControls();
}

} // namespace tq::test
