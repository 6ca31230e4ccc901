// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace tq {

class ChannelSource;

// How long the wideband takes to show a change of the mixture, by engine speed. The fuel
// correction reads a row's air/fuel this much later than the row itself.
struct DelayCurve {
    // Upper RPM edges of the bands below the last: under 2500, 2500 to 4500, over 4500.
    static constexpr std::array<double, 2> kBandEdges{2500.0, 4500.0};
    static constexpr int kBands = 3;
    std::array<std::optional<double>, kBands> bandSeconds; // the median delay of each band
    std::optional<double> overallSeconds;                  // over every band

    static int bandOf(double rpm);
    // The band's delay, else the overall one, else none (no step was measured).
    std::optional<double> secondsAt(double rpm) const;
    // The same delay at every speed.
    static DelayCurve constant(double seconds);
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
    std::array<DelayBandSummary, DelayCurve::kBands> bands;
    DelayBandSummary overall;
    DelayCurve curve;
};

// Finds the fuel steps (InjMS against FR1, RPM steady) and measures the sensor's delay and dead
// time at each. Needs LogTime, RPM, InjMS and FR1; without them nothing is measured.
SensorDelayReport measureSensorDelay(const ChannelSource &source);

// "Sensor delay: 0.25 s (dead time 0.10 s) from 12 steps; under 2500 rpm: ..." and a line
// for the rejected steps.
QStringList sensorDelayText(const SensorDelayReport &r);

} // namespace tq
