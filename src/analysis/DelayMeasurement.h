// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/SensorDelay.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace tq {

class ChannelSource;

// The engine speed bands the delay is told in: under 2500, 2500 to 4500, over 4500 rpm.
struct DelayBands {
    static constexpr std::array<double, 2> kEdges{2500.0, 4500.0}; // upper edges but the last's
    static constexpr int kCount = 3;
    static int bandOf(double rpm);
};

// A step of the fuel: the injector time moved by at least a fifth and held, at a steady speed.
struct FuelStep {
    qsizetype row = 0;
    double time = 0.0; // LogTime of the row where the injector time stepped
    double rpm = 0.0;  // mean of the five rows before
    double injBefore = 0.0, injAfter = 0.0;
    double airFuelBefore = 0.0, airFuelAfter = 0.0;
    double noise = 0.0;    // standard deviation of FR1 over the five rows before
    double delay = 0.0;    // until FR1 made 63 % of its change (interpolated between rows)
    double deadTime = 0.0; // until FR1 first moved by more than twice its noise
};

enum class StepRejection { NotSettled, WrongWay, NoResponse, Count };
QString stepRejectionName(StepRejection r); // "did not settle", "moved the wrong way", ...

struct DelayBandSummary {
    int steps = 0;
    std::optional<double> medianDelay, medianDeadTime;
};

struct SensorDelayReport {
    std::vector<FuelStep> steps; // the steps measured, in time order
    std::array<int, int(StepRejection::Count)> rejected{};
    std::array<DelayBandSummary, DelayBands::kCount> bands;
    DelayBandSummary overall;
    // What the fuel correction reads a row's air/fuel that much later by: a point (the median
    // RPM of its steps, the median delay) for each band with steps, interpolated between them;
    // none when no step was measured.
    std::optional<SensorDelay> delay;
    double rpmOfBand[DelayBands::kCount] = {}; // the median RPM of each band's steps
};

// Finds the fuel steps (InjMS against FR1, RPM steady) and measures the sensor's delay and dead
// time at each. Needs LogTime, RPM, InjMS and FR1; without them nothing is measured.
SensorDelayReport measureSensorDelay(const ChannelSource &source);

// "Sensor delay: delay 0.28 s, dead time 0.00 s, 6 step(s)", a line per band, the rejected
// steps, and the delay as the fuel correction's --delay-curve takes it.
QStringList sensorDelayText(const SensorDelayReport &r);
// A measured delay as the fuel correction's delay field and options take it, to the
// millisecond and the whole rpm: "0.278", or "2950:0.27,5200:0.261".
QString correctionDelayText(const SensorDelay &delay);

} // namespace tq
