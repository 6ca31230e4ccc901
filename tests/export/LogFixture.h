#pragma once

#include "store/LogTable.h"

#include <cmath>

namespace tq::test {

// A log as a download leaves it: rate 10 samples/s, every channel filled, FR2 null.
inline void fillRealisticLog(LogTable &t, int rows, unsigned seed = 7) {
    t.disableControls();
    t.empty();
    t.reserve(rows);
    unsigned s = seed;
    auto noise = [&s](int range) {
        s = s * 1103515245u + 12345u;
        return int((s >> 16) % unsigned(range));
    };
    for (int i = 0; i < rows; ++i) {
        const double phase = i / 50.0;
        const auto r = t.insert();
        t.setInt(r, LogTable::RecordNumber, i + 1);
        t.setFloat(r, LogTable::LogTime, (i + 1) / 10.0);
        t.setInt(r, LogTable::RPM, 800 + int(3000 * (1 + std::sin(phase))) + noise(50));
        t.setFloat(r, LogTable::Pressure, std::round(300 + 700 * (1 + std::sin(phase))) / 10.0);
        t.setFloat(r, LogTable::FR1, (1100 + noise(600)) / 100.0);
        t.setFloat(r, LogTable::IgnTiming, (50 + noise(300)) / 10.0);
        t.setFloat(r, LogTable::TPS, noise(1001) / 10.0);
        t.setFloat(r, LogTable::InjMS, (100 + noise(1900)) / 100.0);
        t.setFloat(r, LogTable::BatVolts, (1200 + noise(250)) / 100.0);
        t.setFloat(r, LogTable::WTemp, (700 + noise(300)) / 10.0);
        t.setFloat(r, LogTable::ATemp, (150 + noise(250)) / 10.0);
        t.setInt(r, LogTable::StagedInj, noise(256));
    }
    t.post();
    t.enableControls();
}

} // namespace tq::test
