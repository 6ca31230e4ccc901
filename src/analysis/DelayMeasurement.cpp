// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DelayMeasurement.h"

#include "analysis/ChannelSource.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

constexpr int kBefore = 5;        // rows that set the level before a step
constexpr int kHold = 5;          // rows the injector time must hold after it
constexpr double kStep = 0.20;    // the least change of the injector time
constexpr double kSteady = 0.05;  // how close it stays to its new level
constexpr double kRpmBand = 0.10; // how far the speed may wander over the step
constexpr double kMaxHold = 3.0;  // seconds of a hold looked at, at most
constexpr int kSettleRows = 3;    // rows at the end of the hold that give the new level

std::vector<double> column(const ChannelSource &source, int channel)
{
    std::vector<double> v(std::size_t(source.rowCount()), kNull);
    source.read(channel, 0, source.rowCount(), v.data());
    return v;
}

std::optional<double> median(std::vector<double> v)
{
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

DelayBandSummary summarise(const std::vector<const FuelStep *> &steps)
{
    DelayBandSummary s;
    s.steps = int(steps.size());
    std::vector<double> delay, dead;
    for (const FuelStep *f : steps) {
        delay.push_back(f->delay);
        dead.push_back(f->deadTime);
    }
    s.medianDelay = median(delay);
    s.medianDeadTime = median(dead);
    return s;
}

// The time at which y, moving from row r - 1 to row r, crosses level (linear between rows).
double crossing(const std::vector<double> &t, const std::vector<double> &y, qsizetype r,
                double level)
{
    const double y0 = y[std::size_t(r - 1)], y1 = y[std::size_t(r)];
    const double t0 = t[std::size_t(r - 1)], t1 = t[std::size_t(r)];
    if (y1 == y0)
        return t1;
    return t0 + (level - y0) / (y1 - y0) * (t1 - t0);
}

} // namespace

int DelayBands::bandOf(double rpm)
{
    int band = 0;
    while (band < int(kEdges.size()) && rpm >= kEdges[std::size_t(band)])
        ++band;
    return band;
}

QString stepRejectionName(StepRejection r)
{
    switch (r) {
    case StepRejection::NotSettled:
        return QStringLiteral("did not settle");
    case StepRejection::WrongWay:
        return QStringLiteral("moved the wrong way");
    case StepRejection::NoResponse:
        return QStringLiteral("did not move");
    case StepRejection::Count:
        break;
    }
    return {};
}

SensorDelayReport measureSensorDelay(const ChannelSource &source)
{
    SensorDelayReport report;
    const int tc = source.timeChannel();
    const int rc = source.indexOf(u"RPM"), ic = source.indexOf(u"InjMS"),
              ac = source.indexOf(u"FR1");
    if (tc < 0 || rc < 0 || ic < 0 || ac < 0)
        return report;
    const std::vector<double> t = column(source, tc), rpm = column(source, rc),
                              inj = column(source, ic), afr = column(source, ac);
    const qsizetype n = qsizetype(t.size());
    const auto null = [&](qsizetype r) {
        const auto i = std::size_t(r);
        return isNullValue(t[i]) || isNullValue(rpm[i]) || isNullValue(inj[i]) ||
               isNullValue(afr[i]);
    };

    qsizetype i = kBefore;
    while (i + kHold < n) {
        // The injector test first: most rows fail it, and a null makes it fail too.
        double injMean = 0.0;
        for (qsizetype r = i - kBefore; r < i; ++r)
            injMean += inj[std::size_t(r)];
        injMean /= kBefore;
        const double level = inj[std::size_t(i)];
        if (!(injMean > 0.0) || !(std::abs(level - injMean) >= kStep * injMean)) {
            ++i;
            continue;
        }
        // Then the hold (a null injector time ends it), the speed, and nulls elsewhere.
        qsizetype end = i; // the last row of the hold
        while (end + 1 < n &&
               std::abs(inj[std::size_t(end + 1)] - level) <= kSteady * std::abs(level) &&
               t[std::size_t(end + 1)] - t[std::size_t(i)] <= kMaxHold)
            ++end;
        if (end - i < kHold) {
            ++i;
            continue;
        }
        double rpmMean = 0.0;
        for (qsizetype r = i - kBefore; r < i; ++r)
            rpmMean += rpm[std::size_t(r)];
        rpmMean /= kBefore;
        bool steady = true;
        for (qsizetype r = i - kBefore; r <= i + kHold && steady; ++r)
            steady = std::abs(rpm[std::size_t(r)] - rpmMean) <= kRpmBand * rpmMean;
        for (qsizetype r = i - kBefore; r <= end && steady; ++r)
            steady = !null(r);
        if (!steady) {
            ++i;
            continue;
        }
        double afrMean = 0.0;
        for (qsizetype r = i - kBefore; r < i; ++r)
            afrMean += afr[std::size_t(r)];
        afrMean /= kBefore;

        double var = 0.0;
        for (qsizetype r = i - kBefore; r < i; ++r)
            var += (afr[std::size_t(r)] - afrMean) * (afr[std::size_t(r)] - afrMean);
        const double noise = std::sqrt(var / kBefore);
        double after = 0.0, lo = afr[std::size_t(end)], hi = lo;
        for (qsizetype r = end - kSettleRows + 1; r <= end; ++r) {
            after += afr[std::size_t(r)];
            lo = std::min(lo, afr[std::size_t(r)]);
            hi = std::max(hi, afr[std::size_t(r)]);
        }
        after /= kSettleRows;
        const double change = after - afrMean;
        // Whatever moves less than the noise, or than a hundredth of the level, is not a move.
        const double floor = std::max(2.0 * noise, 0.01 * std::abs(afrMean));
        StepRejection why = StepRejection::Count;
        if (hi - lo > floor)
            why = StepRejection::NotSettled;
        else if (std::abs(change) <= floor)
            why = StepRejection::NoResponse;
        else if ((change > 0) == (level > injMean)) // more fuel makes the mixture richer
            why = StepRejection::WrongWay;
        if (why != StepRejection::Count) {
            ++report.rejected[std::size_t(why)];
            i = end + 1;
            continue;
        }

        FuelStep s;
        s.row = i;
        s.time = t[std::size_t(i)];
        s.rpm = rpmMean;
        s.injBefore = injMean;
        s.injAfter = level;
        s.airFuelBefore = afrMean;
        s.airFuelAfter = after;
        s.noise = noise;
        const double sign = change > 0 ? 1.0 : -1.0;
        const double target = afrMean + 0.63 * change;
        const double moved = afrMean + sign * 2.0 * noise;
        // The fuel stepped somewhere between the row before and the step row; a reading that
        // moved in that same interval is counted from the step row, not before it.
        bool deadFound = false;
        for (qsizetype r = i; r <= end; ++r) {
            const double y = afr[std::size_t(r)];
            if (!deadFound && sign * (y - moved) > 0) {
                s.deadTime = std::max(0.0, crossing(t, afr, r, moved) - s.time);
                deadFound = true;
            }
            if (sign * (y - target) >= 0) {
                s.delay = std::max(0.0, crossing(t, afr, r, target) - s.time);
                break;
            }
        }
        report.steps.push_back(s);
        i = end + 1;
    }

    std::array<std::vector<const FuelStep *>, DelayBands::kCount> byBand;
    std::vector<const FuelStep *> all;
    for (const FuelStep &s : report.steps) {
        byBand[std::size_t(DelayBands::bandOf(s.rpm))].push_back(&s);
        all.push_back(&s);
    }
    SensorDelay delay;
    for (int b = 0; b < DelayBands::kCount; ++b) {
        const auto &steps = byBand[std::size_t(b)];
        report.bands[std::size_t(b)] = summarise(steps);
        if (steps.empty())
            continue;
        std::vector<double> rpms;
        for (const FuelStep *f : steps)
            rpms.push_back(f->rpm);
        report.rpmOfBand[b] = *median(rpms);
        delay.curve.emplace_back(report.rpmOfBand[b], *report.bands[std::size_t(b)].medianDelay);
    }
    report.overall = summarise(all);
    if (report.overall.medianDelay) {
        delay.seconds = *report.overall.medianDelay;
        if (delay.curve.size() < 2) // one band: the same delay at every speed
            delay.curve.clear();
        report.delay = delay;
    }
    return report;
}

QStringList sensorDelayText(const SensorDelayReport &r)
{
    const auto seconds = [](const std::optional<double> &v) {
        return v ? QStringLiteral("%1 s").arg(*v, 0, 'f', 2) : QStringLiteral("-");
    };
    const auto line = [&](const QString &what, const DelayBandSummary &s) {
        return QStringLiteral("%1: delay %2, dead time %3, %4 step(s)")
            .arg(what, seconds(s.medianDelay), seconds(s.medianDeadTime))
            .arg(s.steps);
    };
    QStringList out{line(QStringLiteral("Sensor delay"), r.overall)};
    const QString names[DelayBands::kCount] = {QStringLiteral("under 2500 rpm"),
                                               QStringLiteral("2500 to 4500 rpm"),
                                               QStringLiteral("over 4500 rpm")};
    for (int b = 0; b < DelayBands::kCount; ++b)
        out << line(names[b], r.bands[std::size_t(b)]);
    QStringList rejected;
    for (int k = 0; k < int(StepRejection::Count); ++k)
        if (r.rejected[std::size_t(k)])
            rejected << QStringLiteral("%1 %2")
                            .arg(r.rejected[std::size_t(k)])
                            .arg(stepRejectionName(StepRejection(k)));
    out << QStringLiteral("Rejected steps: %1")
               .arg(rejected.isEmpty() ? QStringLiteral("none") : rejected.join(u", "));
    if (r.delay)
        out << QStringLiteral("For the fuel correction: %1 %2")
                   .arg(r.delay->curve.empty() ? QStringLiteral("--delay")
                                               : QStringLiteral("--delay-curve"),
                        correctionDelayText(*r.delay));
    return out;
}

QString correctionDelayText(const SensorDelay &delay)
{
    // To the millisecond and the whole rpm: what the measurement can tell.
    SensorDelay shown = delay;
    shown.seconds = std::round(shown.seconds * 1000.0) / 1000.0;
    for (auto &[rpm, seconds] : shown.curve) {
        rpm = std::round(rpm);
        seconds = std::round(seconds * 1000.0) / 1000.0;
    }
    return shown.curve.empty() ? QString::number(shown.seconds, 'g', 15) : delayCurveText(shown);
}

} // namespace tq
