// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/EngineRun.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tq {

namespace {

// Draws come straight from the generator, one per call, so adding, dropping or reordering a call
// changes the later samples for a given seed.
class Noise {
public:
    explicit Noise(quint32 seed) : m_rng(seed) {}
    double unit() { return m_rng() / 4294967296.0; } // [0, 1)
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    double jitter(double amplitude) { return between(-amplitude, amplitude); }

private:
    std::mt19937 m_rng;
};

// Never 0xFF (or 0xFFFF): a record of such bytes would read as unwritten memory.
quint16 clampRaw(double v, double hi = 254.0)
{
    return quint16(std::lround(std::clamp(v, 0.0, hi)));
}

enum class Phase { Idle, Pull, Shift, Cruise, Lift, Steps };

// Throttle of the two loads a cruise steps between, and how long each is held (seconds).
constexpr double kStepLow = 12.0, kStepHigh = 60.0, kStepHold = 2.0;
constexpr int kStepCount = 6;
// The second pull of the run runs this much leaner for this long (seconds) once under boost.
constexpr double kLeanBy = 1.5, kLeanFor = 1.0;

} // namespace

std::vector<RawChannels> generateEngineRun(int count, const EngineRunParams &params)
{
    std::vector<RawChannels> out;
    if (count <= 0)
        return out;
    out.reserve(std::size_t(count));

    Noise noise(params.seed);
    const double dt = 1.0 / std::max(1, params.samplesPerSecond);
    const double idleRpm = 850.0;

    double rpm = idleRpm, throttle = 0.0;
    double coolant = noise.between(68.0, 76.0);
    double intake = noise.between(22.0, 30.0);
    Phase phase = Phase::Idle;
    double phaseLeft = noise.between(6.0, 14.0);
    double target = idleRpm, climb = 0.0; // rpm aimed at and rpm per second in a pull
    int gearsLeft = 0;
    int pulls = 0, stepsLeft = 0;
    double leanLeft = 0.0; // seconds of the lean moment still to run
    bool leanDone = false, stepped = false;
    std::vector<double> mixture;
    mixture.reserve(std::size_t(count));

    for (int i = 0; i < count; ++i) {
        phaseLeft -= dt;
        switch (phase) {
        case Phase::Idle:
            throttle = 0.0;
            rpm += (idleRpm - rpm) * std::min(1.0, 2.0 * dt) + noise.jitter(25.0);
            if (phaseLeft <= 0) {
                phase = Phase::Pull;
                ++pulls;
                gearsLeft = 2 + int(noise.unit() * 3.0);
                target = noise.between(6500.0, 7150.0);
                climb = noise.between(1400.0, 2200.0);
                throttle = noise.between(75.0, 100.0);
            }
            break;
        case Phase::Pull:
            throttle = std::clamp(throttle + noise.jitter(2.0), 70.0, 100.0);
            rpm = std::min(target, rpm + climb * dt + noise.jitter(30.0));
            if (rpm >= target - 1.0) {
                phase = Phase::Shift;
                phaseLeft = 0.4;
            }
            break;
        case Phase::Shift:
            throttle = 0.0;
            rpm -= rpm * 0.9 * dt;
            if (phaseLeft <= 0) {
                rpm = std::max(rpm, target * noise.between(0.62, 0.72));
                if (--gearsLeft > 0) {
                    phase = Phase::Pull;
                    climb *= 0.7; // longer gears pull more slowly
                    target = noise.between(6500.0, 7150.0);
                    throttle = noise.between(75.0, 100.0);
                } else {
                    phase = Phase::Cruise;
                    phaseLeft = noise.between(6.0, 18.0);
                    target = noise.between(2500.0, 3500.0);
                }
            }
            break;
        case Phase::Cruise:
            throttle = std::clamp(18.0 + (target - rpm) * 0.02 + noise.jitter(3.0), 8.0, 35.0);
            rpm += (target - rpm) * std::min(1.0, 0.8 * dt) + noise.jitter(20.0);
            if (phaseLeft <= 0) {
                const double pick = noise.unit();
                // The first cruise always steps, so that even a short log has fuel steps.
                phase = !stepped || pick >= 0.75 ? Phase::Steps
                        : pick < 0.4             ? Phase::Lift
                                                 : Phase::Pull;
                stepped = true;
                pulls += phase == Phase::Pull;
                stepsLeft = kStepCount;
                phaseLeft = phase == Phase::Steps ? kStepHold : noise.between(3.0, 6.0);
                target = noise.between(6500.0, 7150.0);
                climb = noise.between(900.0, 1400.0);
                gearsLeft = 1 + int(noise.unit() * 2.0);
                throttle = noise.between(75.0, 100.0);
            }
            break;
        case Phase::Steps:
            // Load steps at a steady speed, as on a hill: the fuel steps with the load.
            throttle = (stepsLeft % 2 ? kStepHigh : kStepLow) + noise.jitter(0.5);
            rpm += noise.jitter(15.0);
            if (phaseLeft <= 0 && --stepsLeft > 0)
                phaseLeft = kStepHold;
            else if (phaseLeft <= 0) {
                phase = Phase::Cruise;
                phaseLeft = noise.between(4.0, 8.0);
            }
            break;
        case Phase::Lift:
            throttle = 0.0;
            rpm = std::max(idleRpm, rpm - noise.between(500.0, 700.0) * dt);
            if (rpm <= idleRpm + 50.0) {
                phase = Phase::Idle;
                phaseLeft = noise.between(4.0, 12.0);
            }
            break;
        }
        rpm = std::clamp(rpm, 700.0, 7200.0);

        // Manifold pressure above atmosphere in kPa: deep vacuum with the throttle shut, boost
        // building with engine speed at full throttle.
        const double opening = throttle / 100.0;
        const double spool = std::clamp((rpm - 2500.0) / 2500.0, 0.0, 1.0);
        const double kpa = -68.0 + 68.0 * std::sqrt(opening) + 72.0 * spool * opening * opening +
                           noise.jitter(1.5);
        const bool overrun = throttle < 1.0 && rpm > 1500.0;

        // Stoichiometric in vacuum, richer towards atmosphere, and richer still under boost.
        double afr = 14.7 - 1.7 * std::clamp((kpa + 40.0) / 45.0, 0.0, 1.0) + noise.jitter(0.1);
        if (kpa > 5.0)
            afr = 13.0 - std::min(kpa - 5.0, 67.0) / 67.0 * 1.5 + noise.jitter(0.1);
        else if (overrun)
            afr = 16.8 + noise.jitter(0.4); // fuel cut runs lean
        if (!leanDone && phase == Phase::Pull && pulls == 2 && kpa > 30.0) {
            leanLeft = kLeanFor;
            leanDone = true;
        }
        if (leanLeft > 1e-9) {
            afr += kLeanBy;
            leanLeft -= dt;
        }
        mixture.push_back(afr);

        const double timing = 10.0 + std::min(rpm, 4000.0) / 4000.0 * 22.0 -
                              std::max(kpa, 0.0) * 0.18 + noise.jitter(0.4);
        const double injectorMs =
            overrun ? 0.0 : 0.8 + 7.0 * (kpa + 100.0) / 172.0 * (14.7 / afr) + noise.jitter(0.03);
        const double battery = 14.0 - (phase == Phase::Idle ? 0.2 : 0.0) + noise.jitter(0.1);
        coolant += (88.0 - coolant) * 0.004 * dt * (1.0 + opening * 3.0) + noise.jitter(0.05);
        intake += (27.0 + std::max(kpa, 0.0) * 0.2 - intake) * 0.05 * dt + noise.jitter(0.05);
        const double staged = kpa > 30.0 ? (kpa - 30.0) * 1.5 : 0.0;

        RawChannels s{};
        s[0] = clampRaw(rpm / 50.0);
        s[1] = clampRaw(params.ecuModel == 0 && params.boostRange == 1 ? (kpa + 100.0) / 2.0
                                                                       : kpa + 100.0);
        s[2] = 0; // the wideband's reading, below
        s[3] = clampRaw(timing * 5.0);
        s[4] = clampRaw(throttle);
        s[5] = clampRaw(injectorMs / 0.002, 65534.0);
        s[6] = clampRaw(battery * 10.0);
        s[7] = clampRaw(coolant + 20.0);
        s[8] = clampRaw(params.ecuModel == 0 ? (intake + 55.0) / 1.84783 + 117.0 : intake + 20.0);
        s[9] = clampRaw(staged, 100.0);
        out.push_back(s);
    }
    const std::vector<double> read =
        lambdaSensorReadings(mixture, dt, params.lambdaDeadTime, params.lambdaLag);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i][2] = clampRaw(read[i] * 10.0);
    return out;
}

std::vector<double> lambdaSensorReadings(const std::vector<double> &mixture, double dt,
                                         double deadTime, double lag)
{
    std::vector<double> out(mixture.size());
    if (mixture.empty())
        return out;
    // The mixture the sensor sees at time t: that of the sample before t - deadTime.
    const auto seen = [&](double t) {
        const double k = std::floor((t - deadTime) / dt + 1e-9);
        return mixture[std::size_t(std::clamp(k, 0.0, double(mixture.size() - 1)))];
    };
    double y = mixture.front();
    for (std::size_t n = 0; n < mixture.size(); ++n) {
        const double t = double(n) * dt;
        if (lag <= 0.0) {
            out[n] = seen(t);
            continue;
        }
        // Exactly through the previous interval, piece by piece of constant input.
        double from = n == 0 ? t : t - dt;
        while (from < t) {
            const double next =
                std::min(t, (std::floor((from - deadTime) / dt + 1e-9) + 1.0) * dt + deadTime);
            const double u = seen(from);
            y = u + (y - u) * std::exp(-(next - from) / lag);
            from = next;
        }
        out[n] = y;
    }
    return out;
}

} // namespace tq
