// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Pulls.h"

#include "analysis/ChannelSource.h"

namespace tq {

namespace {

// Finds the stretches of a log held at full throttle, keeps those in which RPM climbs enough, and
// words one as a line of text. The needed channels are loaded whole, so one row number indexes
// time, throttle and RPM alike. Throttle alone decides where a stretch begins and ends; RPM then
// decides whether it counts as a pull.
std::vector<double> column(const ChannelSource &source, int channel)
{
    std::vector<double> v(std::size_t(source.rowCount()), kNull);
    if (channel >= 0)
        source.read(channel, 0, source.rowCount(), v.data());
    return v;
}

} // namespace

std::vector<Pull> findPulls(const ChannelSource &source, const PullOptions &options)
{
    std::vector<Pull> out;
    const int timeChannel = source.timeChannel();
    const int tpsChannel = source.indexOf(u"TPS");
    const int rpmChannel = source.indexOf(u"RPM");
    if (timeChannel < 0 || tpsChannel < 0 || rpmChannel < 0)
        return out;
    const std::vector<double> time = column(source, timeChannel);
    const std::vector<double> tps = column(source, tpsChannel);
    const std::vector<double> rpm = column(source, rpmChannel);
    std::vector<std::uint8_t> full(tps.size());
    for (std::size_t r = 0; r < tps.size(); ++r)
        full[r] = !isNullValue(tps[r]) && tps[r] >= options.throttle;

    const int fr1 = source.indexOf(u"FR1");
    const int timing = source.indexOf(u"IgnTiming");
    const int load = source.indexOf(u"Pressure");
    for (const StretchRows &s : stretchesOf(full, time, options.minSeconds)) {
        Pull p;
        p.rows = s;
        qsizetype start = -1, peak = -1;
        for (qsizetype r = s.first; r <= s.last; ++r) {
            const double v = rpm[std::size_t(r)];
            if (isNullValue(v))
                continue;
            // The start is the first row with a known RPM, which can come after the stretch's
            // first row.
            if (start < 0)
                start = r;
            // The strict comparison keeps the earliest row of a repeated peak, so 6800, 6900, 6900
            // takes the second row.
            if (peak < 0 || v > rpm[std::size_t(peak)])
                peak = r;
        }
        if (start < 0)
            continue;
        p.rpmStart = rpm[std::size_t(start)];
        p.rpmPeak = rpm[std::size_t(peak)];
        // A rise equal to the minimum passes: with 1000, 2950 to 3950 stays and 2950 to 3900 goes.
        if (p.rpmPeak - p.rpmStart < options.minRise)
            continue;
        p.peakTime = time[std::size_t(peak)];
        const double span = p.peakTime - time[std::size_t(start)];
        // From 2950 to 6900 rpm in 3.2 s gives 1234 rpm/s. A zero or NaN span gives 0.
        p.risePerSecond = span > 0 ? (p.rpmPeak - p.rpmStart) / span : 0.0;
        // The pointers lead into p, so its spans must be filled before p is copied into the
        // result.
        for (auto [channel, out] :
             {std::pair{fr1, &p.airFuel}, std::pair{timing, &p.timing}, std::pair{load, &p.load}})
            *out = channel >= 0 ? spanOf(source, channel, s.first, s.last) : ChannelSpan{};
        out.push_back(p);
    }
    return out;
}

QString pullText(const Pull &p)
{
    QString text =
        QStringLiteral("Pull: %1 s at %2 s, %3 to %4 rpm (%5 rpm/s)")
            .arg(QString::number(p.rows.duration(), 'f', 1), QString::number(p.rows.start, 'f', 1),
                 QString::number(p.rpmStart, 'f', 0), QString::number(p.rpmPeak, 'f', 0),
                 QString::number(p.risePerSecond, 'f', 0));
    for (const ChannelSpan *c : {&p.airFuel, &p.timing, &p.load})
        if (c->channel >= 0 && !isNullValue(c->minimum))
            text += QStringLiteral(", ") + channelSpanText(*c);
    return text;
}

} // namespace tq
