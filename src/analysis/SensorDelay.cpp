// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SensorDelay.h"

#include "analysis/TableText.h"

#include <QStringList>

#include <cmath>

namespace tq {

// Holds a sensor delay as one number or as a curve over RPM, looks it up, and converts it from and
// to text. Both parsers write the result only once the whole text is accepted, so a failure leaves
// the caller's delay as it was. The lookup relies on the strictly increasing RPM that
// parseDelayCurve enforces.
double SensorDelay::at(double rpm) const
{
    if (curve.empty())
        return seconds;
    // NaN fails both end checks below, and with a one-point curve the search would then read past
    // the end.
    if (std::isnan(rpm))
        return rpm;
    if (rpm <= curve.front().first)
        return curve.front().second;
    if (rpm >= curve.back().first)
        return curve.back().second;
    std::size_t i = 1;
    // The end checks guarantee that this stops inside the curve. For 1000:0.2,3000:0.1 at 2000
    // rpm, i stays 1 and the result is 0.15.
    while (curve[i].first < rpm)
        ++i;
    const auto [x0, y0] = curve[i - 1];
    const auto [x1, y1] = curve[i];
    return y0 + (y1 - y0) * (rpm - x0) / (x1 - x0);
}

namespace {

bool readNumber(const QString &text, double *out)
{
    bool ok = false;
    *out = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(*out);
}

} // namespace

bool parseSensorDelay(const QString &text, SensorDelay *out, QString *error)
{
    double s = 0;
    if (!readNumber(text, &s) || s < 0) {
        *error =
            QStringLiteral("the delay \"%1\" is not a number of seconds of at least 0").arg(text);
        return false;
    }
    *out = SensorDelay{s, {}};
    return true;
}

bool parseDelayCurve(const QString &text, SensorDelay *out, QString *error)
{
    SensorDelay d;
    const QStringList points = text.split(u',', Qt::SkipEmptyParts);
    for (const QString &p : points) {
        const QStringList parts = p.split(u':');
        double rpm = 0, s = 0;
        if (parts.size() != 2 || !readNumber(parts[0], &rpm) || !readNumber(parts[1], &s) ||
            s < 0) {
            *error = QStringLiteral("the delay point \"%1\" is not RPM:SECONDS").arg(p.trimmed());
            return false;
        }
        // Equal RPM are refused too, as at() divides by the difference between neighbouring
        // points.
        if (!d.curve.empty() && rpm <= d.curve.back().first) {
            *error =
                QStringLiteral("the delay curve's RPM do not increase at \"%1\"").arg(p.trimmed());
            return false;
        }
        d.curve.emplace_back(rpm, s);
    }
    if (d.curve.empty()) {
        *error = QStringLiteral("the delay curve has no points");
        return false;
    }
    *out = d;
    return true;
}

QString delayCurveText(const SensorDelay &delay)
{
    QStringList points;
    for (const auto &[rpm, s] : delay.curve)
        points << shortestNumber(rpm) + u':' + shortestNumber(s);
    return points.join(u',');
}

} // namespace tq
