// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace tq {

// How late the wideband sensor sees the exhaust of an operating point, in seconds: one number,
// or a curve of (RPM, seconds) points, interpolated linearly between its points and held flat
// beyond its ends. The curve, when it has points, takes the place of the number.
struct SensorDelay {
    double seconds = 0;
    std::vector<std::pair<double, double>> curve; // RPM strictly increasing

    bool isZero() const { return curve.empty() && seconds == 0; }
    // The delay at an engine speed (NaN RPM with a curve gives NaN).
    double at(double rpm) const;
    bool operator==(const SensorDelay &) const = default;
};

// "0.15" (seconds, at least 0) into a constant delay.
[[nodiscard]] bool parseSensorDelay(const QString &text, SensorDelay *out, QString *error);
// "RPM:SECONDS,RPM:SECONDS,..." with RPM strictly increasing and seconds at least 0.
[[nodiscard]] bool parseDelayCurve(const QString &text, SensorDelay *out, QString *error);
// The curve as parseDelayCurve reads it ("" for a constant delay).
QString delayCurveText(const SensorDelay &delay);

} // namespace tq
