// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/FuelCorrection.h"

#include "analysis/BinnedTable.h"
#include "analysis/RowFilter.h"
#include "analysis/TableText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tq {

// Works out how far logged mixture readings miss their target in each cell of a two-axis table,
// and scales a fuel map by the result. A log goes through readInput and walkRows, which drops
// unusable rows and spreads the others over cells into CorrectionSamples; summariseCorrection
// turns these into a CorrectionResult, and applyCorrection or percentMap into a map.
// computeCorrection runs this for a list of logs. Cells are numbered yi * xCount + xi throughout,
// so samples, results and maps must share the same axes. The text functions convert settings to
// and from what users read and type.
QString methodName(CellMethod m)
{
    return m == CellMethod::Nearest ? QStringLiteral("nearest") : QStringLiteral("bilinear");
}

// Case matters here, unlike in ruleFromName; other text gives nullopt so that the caller can
// report it.
std::optional<CellMethod> methodFromName(QStringView name)
{
    if (name == u"bilinear")
        return CellMethod::Bilinear;
    if (name == u"nearest")
        return CellMethod::Nearest;
    return std::nullopt;
}

namespace {

// Indexed by the numeric value of CorrectionRule in both directions, so the order must follow the
// enum.
constexpr const char16_t *kRuleNames[kCorrectionRuleCount] = {u"engine warm",    u"steady throttle",
                                                              u"engine running", u"fuel on",
                                                              u"sensor alive",   u"after start"};

bool isFinite(double v)
{
    return std::isfinite(v);
}

} // namespace

QString ruleName(CorrectionRule r)
{
    return QString::fromUtf16(kRuleNames[int(r)]);
}

std::optional<CorrectionRule> ruleFromName(QStringView name)
{
    for (int i = 0; i < kCorrectionRuleCount; ++i) {
        if (name.compare(QStringView(kRuleNames[i]), Qt::CaseInsensitive) == 0)
            return CorrectionRule(i);
    }
    return std::nullopt;
}

// Sets only the limits; whether a rule is enabled stays as RuleSetting initialises it. The upper
// limit matters to SensorAlive alone.
RuleSettings defaultRules()
{
    RuleSettings r;
    r[int(CorrectionRule::EngineWarm)].threshold = 70;
    r[int(CorrectionRule::SteadyThrottle)].threshold = 20;
    r[int(CorrectionRule::EngineRunning)].threshold = 500;
    // The test for this rule is "greater than", so 0 lets through any positive InjMS.
    r[int(CorrectionRule::FuelOn)].threshold = 0;
    r[int(CorrectionRule::SensorAlive)].threshold = 9.0;
    r[int(CorrectionRule::SensorAlive)].upper = 20.0;
    r[int(CorrectionRule::AfterStart)].threshold = 30;
    return r;
}

// Spells out the comparisons walkRows makes, including which of them accept the limit itself; a
// change to one needs the same change in the other.
QString ruleText(CorrectionRule r, const RuleSetting &s)
{
    const QString t = shortestNumber(s.threshold);
    switch (r) {
    case CorrectionRule::EngineWarm:
        return QStringLiteral("WTemp >= %1").arg(t);
    case CorrectionRule::SteadyThrottle:
        return QStringLiteral("|ddt(TPS)| <= %1").arg(t);
    case CorrectionRule::EngineRunning:
        return QStringLiteral("RPM >= %1").arg(t);
    case CorrectionRule::FuelOn:
        return QStringLiteral("InjMS > %1").arg(t);
    case CorrectionRule::SensorAlive:
        return QStringLiteral("%1 <= AFR <= %2").arg(t, shortestNumber(s.upper));
    case CorrectionRule::AfterStart:
        return QStringLiteral("%1 s after start").arg(t);
    }
    return {};
}

bool parseRuleValue(CorrectionRule r, const QString &text, RuleSetting *out, QString *error)
{
    // Works on a copy, so a failure leaves *out as it was and a success keeps its other fields,
    // such as enabled.
    RuleSetting s = *out;
    bool ok = false, okUpper = true;
    if (r == CorrectionRule::SensorAlive) {
        const QStringList parts = text.split(u':');
        // "9:20" gives 9 and 20. With any other number of parts ok stays false, so "9" ends in the
        // error below.
        if (parts.size() == 2) {
            s.threshold = parts[0].trimmed().toDouble(&ok);
            s.upper = parts[1].trimmed().toDouble(&okUpper);
            okUpper = okUpper && isFinite(s.upper) && s.upper > s.threshold;
        }
    } else {
        s.threshold = text.trimmed().toDouble(&ok);
    }
    if (!ok || !okUpper || !isFinite(s.threshold)) {
        *error = r == CorrectionRule::SensorAlive
                     ? QStringLiteral("\"%1\" for \"%2\" is not LOW:HIGH").arg(text, ruleName(r))
                     : QStringLiteral("\"%1\" for \"%2\" is not a number").arg(text, ruleName(r));
        return false;
    }
    *out = s;
    return true;
}

bool CorrectionSetup::isLocked(int xi, int yi) const
{
    const std::size_t i = std::size_t(yi * xCount() + xi);
    // A locked list that is empty or too short means the cell is not locked, so a setup without
    // locks need not fill it.
    return i < locked.size() && locked[i] != 0;
}

// Establishes what the rest of the file takes for granted, so it must pass before walkRows or
// shares sees the setup.
bool checkCorrectionSetup(const CorrectionSetup &setup, QString *error)
{
    const auto increasing = [](const std::vector<double> &a) {
        // shares() needs a pair of neighbours to place a value between.
        if (a.size() < 2)
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Strictly increasing, since shares() divides by the distance between neighbours;
            // equal breakpoints would make that 0.
            if (!isFinite(a[i]) || (i > 0 && !(a[i] > a[i - 1])))
                return false;
        }
        return true;
    };
    if (!increasing(setup.xAxis) || !increasing(setup.yAxis)) {
        *error = QStringLiteral("the X and Y breakpoints must each be at least two increasing "
                                "numbers");
        return false;
    }
    if (setup.minHits < 1) {
        *error = QStringLiteral("the minimum hits must be at least 1");
        return false;
    }
    // Written as a negated comparison so that NaN, which compares false, is refused as well.
    if (!(setup.minWeight >= 0) || !isFinite(setup.minWeight)) {
        *error = QStringLiteral("the minimum weight must be a number of at least 0");
        return false;
    }
    // Staying under 100 keeps the lower limit (100 - maxChange) / 100 above 0, so that a
    // correction cannot scale a cell down to nothing.
    if (!(setup.maxChange >= 0 && setup.maxChange < 100)) {
        *error = QStringLiteral("the maximum change must be at least 0 and under 100 %");
        return false;
    }
    // The measured value is divided by the target, so it must be above 0. With a target table the
    // single value is not used and not checked.
    if (!setup.targetTable && !(setup.targetAfr > 0 && isFinite(setup.targetAfr))) {
        *error = QStringLiteral("the target AFR must be a number above 0");
        return false;
    }
    for (double s : {setup.delay.seconds})
        if (!(s >= 0) || !isFinite(s)) {
            *error = QStringLiteral("the delay must be at least 0 s");
            return false;
        }
    return true;
}

// Adds field by field, so a counter added to the struct has to be added here too or the totals
// over several logs will miss it.
CorrectionCounts &CorrectionCounts::operator+=(const CorrectionCounts &o)
{
    rows += o.rows;
    used += o.used;
    pastEnd += o.pastEnd;
    nulls += o.nulls;
    outside += o.outside;
    filtered += o.filtered;
    for (int i = 0; i < kCorrectionRuleCount; ++i)
        byRule[std::size_t(i)] += o.byRule[std::size_t(i)];
    byFormula += o.byFormula;
    return *this;
}

namespace {

// What one log gives a correction: the measured values and the times in full (the delay reads
// ahead), the other channels by number, read a block at a time.
struct LogInput {
    // A channel stays at -1 when the setup has no need of it; its block column then keeps its
    // nulls.
    int x = -1, y = -1, rpm = -1, wtemp = -1, tps = -1, injms = -1;
    std::vector<double> measured, time;
    RowMask formula;
};

// Channel -1 gives a column of nulls as long as the log.
std::vector<double> readColumn(const ChannelSource &source, int channel)
{
    std::vector<double> v(std::size_t(source.rowCount()));
    if (channel >= 0)
        source.read(channel, 0, source.rowCount(), v.data());
    else
        std::fill(v.begin(), v.end(), kNull);
    return v;
}

// Looks up only the channels that the setup needs, so a log without TPS can still be used while
// the throttle rule is off. On false the error names the role and the channel.
bool readInput(const ChannelSource &source, const CorrectionSetup &setup, LogInput *in,
               QString *error)
{
    const auto channel = [&](const QString &name, const QString &role, int *out) {
        *out = source.indexOf(name);
        if (*out >= 0 && source.isNumeric(*out))
            return true;
        *error = QStringLiteral("%1: unknown channel \"%2\"").arg(role, name);
        return false;
    };
    if (!channel(setup.x, QStringLiteral("X"), &in->x) ||
        !channel(setup.y, QStringLiteral("Y"), &in->y))
        return false;
    // The measured mixture, as AFR.
    const auto afr = [&](int c) {
        std::vector<double> v = readColumn(source, c);
        // Dividing by the factor the source shows this channel with brings the values back to AFR,
        // the scale of the target and of the sensor limits.
        const double f = source.shownFactor(c);
        if (f != 1.0)
            for (double &a : v)
                a /= f;
        return v;
    };
    if (setup.measured.compare(u"mean", Qt::CaseInsensitive) == 0) {
        int a = -1, b = -1;
        if (!channel(QStringLiteral("FR1"), QStringLiteral("measured"), &a) ||
            !channel(QStringLiteral("FR2"), QStringLiteral("measured"), &b))
            return false;
        in->measured = afr(a);
        const std::vector<double> second = afr(b);
        for (std::size_t i = 0; i < second.size(); ++i) {
            double &m = in->measured[i];
            // If one of the two is null the other stands alone, and two nulls stay null; 14.2 and
            // 14.8 give 14.5.
            m = std::isnan(m) ? second[i] : std::isnan(second[i]) ? m : (m + second[i]) / 2;
        }
    } else {
        int m = -1;
        if (!channel(setup.measured, QStringLiteral("measured"), &m))
            return false;
        in->measured = afr(m);
    }
    const RuleSettings &r = setup.rules;
    const auto on = [&](CorrectionRule rule) { return r[std::size_t(rule)].enabled; };
    // A channel that is not needed succeeds without a lookup and leaves *out at -1.
    const auto optional = [&](bool needed, const char16_t *name, int *out) {
        return !needed || channel(QString::fromUtf16(name), QStringLiteral("filter"), out);
    };
    const bool delayed = !setup.delay.isZero();
    int time = -1;
    // LogTime serves the delay, the throttle rate and the time after start; RPM serves a delay
    // curve as well as its own rule. The chain stops at the first missing channel, which is the
    // one the error names.
    if (!optional(delayed || on(CorrectionRule::SteadyThrottle) || on(CorrectionRule::AfterStart),
                  u"LogTime", &time) ||
        !optional(!setup.delay.curve.empty() || on(CorrectionRule::EngineRunning) ||
                      on(CorrectionRule::AfterStart),
                  u"RPM", &in->rpm) ||
        !optional(on(CorrectionRule::EngineWarm), u"WTemp", &in->wtemp) ||
        !optional(on(CorrectionRule::SteadyThrottle), u"TPS", &in->tps) ||
        !optional(on(CorrectionRule::FuelOn), u"InjMS", &in->injms))
        return false;
    // Stays empty when nothing asked for the time, so code that indexes in.time must sit behind
    // one of the conditions that requested it.
    if (time >= 0)
        in->time = readColumn(source, time);
    ExpressionError e;
    if (!evaluateFilter(setup.filter, source, &in->formula, &e)) {
        *error = QStringLiteral("filter: %1").arg(e.message);
        return false;
    }
    return true;
}

// The breakpoints a value gives weight to: up to two (index, share), none outside the axis.
int shares(const std::vector<double> &a, double v, CellMethod method, int *index, double *share)
{
    // Both ends belong to the axis. The negated form also sends NaN out here.
    if (!(v >= a.front() && v <= a.back()))
        return 0;
    // The last breakpoint at or below v: guessed as if the axis were even, then walked to.
    const int last = int(a.size()) - 1;
    int i = last;
    if (v < a.back()) {
        // On the axis 500, 1000, 2000, 6000 the value 1500 is guessed at index 0 (1000 / 5500 * 3
        // is 0.55) and then moved up to 1. The upper bound of last - 1 leaves a right-hand
        // neighbour for the interpolation.
        i = std::clamp(int((v - a.front()) / (a.back() - a.front()) * last), 0, last - 1);
        while (i > 0 && a[std::size_t(i)] > v)
            --i;
        while (i + 1 < last && a[std::size_t(i) + 1] <= v)
            ++i;
    }
    // A value on a breakpoint gives it the full weight. This also catches v == a.back(), where i
    // is last and a[i + 1] would be past the end.
    if (a[std::size_t(i)] == v) {
        index[0] = i;
        share[0] = 1;
        return 1;
    }
    const double lo = a[std::size_t(i)], hi = a[std::size_t(i) + 1];
    if (method == CellMethod::Nearest) {
        // A value exactly halfway goes to the lower breakpoint.
        index[0] = v - lo <= hi - v ? i : i + 1;
        share[0] = 1;
        return 1;
    }
    // Each share as 1 - distance / spacing, from its own breakpoint.
    index[0] = i;
    // Between 1000 and 2000 the value 1250 gives 0.75 to the lower breakpoint and 0.25 to the
    // upper.
    share[0] = 1 - (v - lo) / (hi - lo);
    index[1] = i + 1;
    share[1] = 1 - (hi - v) / (hi - lo);
    return 2;
}

// Walks a log's rows, counting each, and hands every used row's (cell, factor, weight) to sink.
template <typename Sink>
bool walkRows(const ChannelSource &source, const CorrectionSetup &setup, CorrectionCounts *counts,
              QString *error, Sink &&sink)
{
    LogInput in;
    if (!readInput(source, setup, &in, error))
        return false;
    const qsizetype n = source.rowCount();
    const RuleSettings &r = setup.rules;
    const auto rule = [&](CorrectionRule x) -> const RuleSetting & { return r[std::size_t(x)]; };
    const bool delayed = !setup.delay.isZero();
    // Columns a block of rows at a time, so that they stay in the cache; TPS with the row before.
    constexpr qsizetype kBlock = 4096;
    // These start as null because a channel that was not requested is never read into them. btps
    // has one place more, for the row before the block.
    std::vector<double> bx(kBlock), by(kBlock), brpm(kBlock, kNull), bwarm(kBlock, kNull),
        binj(kBlock, kNull), btps(kBlock + 1, kNull);
    const auto readBlock = [&](int channel, qsizetype first, qsizetype count, double *out) {
        if (channel >= 0)
            source.read(channel, first, count, out);
    };
    // The start: the time RPM first rises above 0.
    double start = kNull;
    // If RPM never rises above 0, start stays null and the rule holds back only rows without a
    // time. brpm is borrowed here and filled again by the main loop.
    if (rule(CorrectionRule::AfterStart).enabled) {
        for (qsizetype b = 0; b < n && std::isnan(start); b += kBlock) {
            const qsizetype count = std::min(kBlock, n - b);
            readBlock(in.rpm, b, count, brpm.data());
            for (qsizetype j = 0; j < count; ++j) {
                if (brpm[std::size_t(j)] > 0) {
                    start = in.time[std::size_t(b + j)];
                    break;
                }
            }
        }
    }
    const double lastTime = in.time.empty() || n == 0 ? kNull : in.time.back();
    const int nx = setup.xCount();
    // Each row then ends in exactly one of pastEnd, nulls, filtered, outside or used, so those
    // five add up to rows.
    counts->rows += n;
    for (qsizetype block = 0; block < n; block += kBlock) {
        const qsizetype count = std::min(kBlock, n - block);
        readBlock(in.x, block, count, bx.data());
        readBlock(in.y, block, count, by.data());
        readBlock(in.rpm, block, count, brpm.data());
        readBlock(in.wtemp, block, count, bwarm.data());
        readBlock(in.injms, block, count, binj.data());
        // Shifted by one: btps[b + 1] is the current row and btps[b] the one before, also across
        // the border between two blocks.
        readBlock(in.tps, block - 1, count + 1, btps.data()); // row -1 reads as null
        for (qsizetype j = 0; j < count; ++j) {
            const qsizetype row = block + j;
            const std::size_t i = std::size_t(row), b = std::size_t(j);
            // The measured value the sensor gave for this row's moment.
            double m = in.measured[i];
            if (delayed) {
                const double t = in.time[i];
                // The reading for this row's moment turns up later in the log, so it is looked for
                // at the row's time plus the delay for its RPM.
                const double at = t + setup.delay.at(brpm[b]);
                // Past the last row there is no reading left to use. A null `at` compares false
                // and goes on to the next test.
                if (at > lastTime) {
                    ++counts->pastEnd;
                    continue;
                }
                if (std::isnan(at)) {
                    // A null here lets the row be counted under nulls below.
                    m = kNull;
                } else {
                    // Times grow with rows: the rows around `at` lie at or after this one, most
                    // often within a few rows.
                    std::size_t k = i;
                    // Tries up to eight rows one after another before falling back on a binary
                    // search of the remainder.
                    const std::size_t stop = std::min(i + 8, in.time.size());
                    while (k < stop && in.time[k] < at)
                        ++k;
                    // Reaching stop is not enough: the search is needed only if the last row tried
                    // is still earlier than `at`.
                    if (k == stop && in.time[k - 1] < at)
                        k = std::size_t(
                            std::lower_bound(in.time.begin() + qsizetype(k), in.time.end(), at) -
                            in.time.begin());
                    // An exact hit needs no neighbour. It also covers a delay of 0 on row 0, where
                    // the other branch would read row -1.
                    if (in.time[k] == at) {
                        m = in.measured[k];
                    } else {
                        const double t0 = in.time[k - 1], t1 = in.time[k];
                        const double m0 = in.measured[k - 1], m1 = in.measured[k];
                        // Linear between the two rows: at 10.05 s, between 14 at 10.0 s and 15 at
                        // 10.1 s, this gives 14.5. A null on either side makes the result null.
                        m = m0 + (m1 - m0) * ((at - t0) / (t1 - t0));
                    }
                }
            }
            const double x = bx[b], y = by[b];
            if (std::isnan(x) || std::isnan(y) || std::isnan(m)) {
                ++counts->nulls;
                continue;
            }
            bool pass = true;
            // Does not stop at the first failure, so a row that breaks two rules is counted under
            // both but only once in filtered. The byRule counts can therefore add up to more than
            // filtered.
            const auto check = [&](CorrectionRule c, bool ok) {
                if (rule(c).enabled && !ok) {
                    ++counts->byRule[std::size_t(c)];
                    pass = false;
                }
            };
            // A null reading compares false and so fails the rule; the same goes for the RPM and
            // InjMS tests below.
            if (rule(CorrectionRule::EngineWarm).enabled)
                check(CorrectionRule::EngineWarm,
                      bwarm[b] >= rule(CorrectionRule::EngineWarm).threshold);
            if (rule(CorrectionRule::SteadyThrottle).enabled) {
                // The first row has no predecessor to take a rate from, so it counts as not
                // steady.
                bool steady = false;
                if (row > 0) {
                    const double dt = in.time[i] - in.time[i - 1];
                    const double rate = (btps[b + 1] - btps[b]) / dt;
                    // TPS going from 10 to 11 in 0.1 s is a rate of 10, within the default 20.
                    // Times that stand still or run backwards fail, as does a null on either row.
                    steady =
                        dt > 0 && std::abs(rate) <= rule(CorrectionRule::SteadyThrottle).threshold;
                }
                check(CorrectionRule::SteadyThrottle, steady);
            }
            if (rule(CorrectionRule::EngineRunning).enabled)
                check(CorrectionRule::EngineRunning,
                      brpm[b] >= rule(CorrectionRule::EngineRunning).threshold);
            if (rule(CorrectionRule::FuelOn).enabled)
                check(CorrectionRule::FuelOn, binj[b] > rule(CorrectionRule::FuelOn).threshold);
            // Judges m after the delay has been applied, so it is the reading actually used that
            // must lie within the limits, both of which are allowed.
            check(CorrectionRule::SensorAlive, m >= rule(CorrectionRule::SensorAlive).threshold &&
                                                   m <= rule(CorrectionRule::SensorAlive).upper);
            if (rule(CorrectionRule::AfterStart).enabled) {
                const double t = in.time[i];
                // With the start at 5 s and a threshold of 30, rows from 5 s up to but not
                // including 35 s are held back; rows before the start pass this rule. The t == t
                // test is false for a null time, which counts as early.
                const bool early =
                    !(t == t) ||
                    (t >= start && t < start + rule(CorrectionRule::AfterStart).threshold);
                check(CorrectionRule::AfterStart, !early);
            }
            if (!in.formula.passes(row)) {
                ++counts->byFormula;
                pass = false;
            }
            if (!pass) {
                ++counts->filtered;
                continue;
            }
            int xi[2], yi[2];
            double xs[2], ys[2];
            const int nxs = shares(setup.xAxis, x, setup.method, xi, xs);
            // Y is not looked up once X is off its axis, so nys == 0 stands for either of them
            // being outside.
            const int nys = nxs ? shares(setup.yAxis, y, setup.method, yi, ys) : 0;
            if (nys == 0) {
                ++counts->outside;
                continue;
            }
            const double target =
                setup.targetTable ? setup.targetTable->lookup(x, y) : setup.targetAfr;
            // Above 1 when the mixture was leaner than wanted: 15.4 against a target of 14 gives
            // 1.1, a call for 10 % more fuel.
            const double f = m / target;
            // Counted once for the row, although up to four cells may receive a share of it.
            ++counts->used;
            for (int a = 0; a < nys; ++a)
                for (int c = 0; c < nxs; ++c) {
                    // X shares of 0.75 and 0.25 with Y shares of 0.5 each give 0.375, 0.125, 0.375
                    // and 0.125, which add up to 1.
                    const double w = xs[c] * ys[a];
                    // Leaves out cells with no weight, so a hit always carries some and
                    // summariseCorrection can divide by the sum.
                    if (w > 0)
                        sink(row, yi[a] * nx + xi[c], f, w);
                }
        }
    }
    return true;
}

// Reorders v, and v must not be empty.
double medianOf(std::vector<double> &v)
{
    const std::size_t n = v.size();
    const auto mid = v.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(v.begin(), mid, v.end());
    const double upper = *mid;
    if (n % 2)
        return upper;
    // nth_element leaves the smaller half in front of mid, so its largest value is the lower of
    // the two middle ones: 1.0, 1.1, 1.2 and 1.4 give 1.15.
    const double lower = *std::max_element(v.begin(), mid);
    return (lower + upper) / 2;
}

} // namespace

// Adds one log to samples that may already hold others. The tables are sized only on the first
// call, so later calls must come with a setup of the same axes.
bool addLogSamples(const ChannelSource &source, const CorrectionSetup &setup,
                   CorrectionSamples *samples, QString *error)
{
    if (!checkCorrectionSetup(setup, error))
        return false;
    const int cells = setup.xCount() * setup.yCount();
    if (samples->factors.empty()) {
        samples->xCount = setup.xCount();
        samples->yCount = setup.yCount();
        samples->factors.assign(std::size_t(cells), {});
        samples->weight.assign(std::size_t(cells), 0.0);
        samples->weighted.assign(std::size_t(cells), 0.0);
    }
    // walkRows fails only before its first sample: a failed log adds nothing.
    CorrectionCounts counts;
    // The factors are kept one by one for the median, while the two sums are enough for the
    // weighted mean.
    if (!walkRows(source, setup, &counts, error, [&](qsizetype, int cell, double f, double w) {
            const std::size_t c = std::size_t(cell);
            samples->factors[c].push_back(f);
            samples->weight[c] += w;
            samples->weighted[c] += w * f;
        }))
        return false;
    // The total over all logs, followed by this log's own counts in the order the logs were added.
    samples->counts += counts;
    samples->logs.push_back(counts);
    return true;
}

// Repeats the walk with the same setup, so it finds the very rows that gave this cell weight, in
// ascending order. A row with shares in several cells is found from each of them. A setup or log
// that cannot be used gives an empty list.
std::vector<qsizetype> rowsInCorrectionCell(const ChannelSource &source,
                                            const CorrectionSetup &setup, int xi, int yi)
{
    std::vector<qsizetype> rows;
    CorrectionCounts counts;
    QString error;
    const int wanted = yi * setup.xCount() + xi;
    if (!checkCorrectionSetup(setup, &error))
        return rows;
    (void)walkRows(source, setup, &counts, &error, [&](qsizetype row, int cell, double, double) {
        if (cell == wanted)
            rows.push_back(row);
    });
    return rows;
}

QString confidenceName(Confidence c)
{
    switch (c) {
    case Confidence::None:
        return QStringLiteral("none");
    case Confidence::Low:
        return QStringLiteral("low");
    case Confidence::Medium:
        return QStringLiteral("medium");
    case Confidence::High:
        return QStringLiteral("high");
    }
    return {};
}

// Works from the samples alone, so the limits, the locks and the maximum change can be altered and
// summarised again without reading the logs, as long as the axes stay the same.
CorrectionResult summariseCorrection(const CorrectionSamples &samples, const CorrectionSetup &setup)
{
    CorrectionResult r;
    r.xCount = setup.xCount();
    r.yCount = setup.yCount();
    r.counts = samples.counts;
    r.cells.resize(std::size_t(r.xCount * r.yCount));
    // One division each, so that 15 % gives the double nearest to 1.15.
    const double lo = (100 - setup.maxChange) / 100, hi = (100 + setup.maxChange) / 100;
    std::vector<double> factors;
    for (int yi = 0; yi < r.yCount; ++yi) {
        for (int xi = 0; xi < r.xCount; ++xi) {
            const std::size_t c = std::size_t(yi * r.xCount + xi);
            CorrectionCell &cell = r.cells[c];
            cell.locked = setup.isLocked(xi, yi);
            // The cell keeps its initial values apart from locked. Leaving here also keeps the
            // weight, which may not have been sized, from being read.
            if (c >= samples.factors.size() || samples.factors[c].empty())
                continue;
            // A copy, because medianOf reorders it and the deviations then overwrite it.
            factors = samples.factors[c];
            cell.hits = qsizetype(factors.size());
            cell.weight = samples.weight[c];
            // The mean is weighted by how close each row lay to the cell; the median below counts
            // each hit alike.
            cell.mean = samples.weighted[c] / cell.weight;
            cell.median = medianOf(factors);
            // Distances from the median, whose own median is the spread: 1.00, 1.02 and 1.10 have
            // the median 1.02, distances of 0.02, 0 and 0.08, and a spread of 0.02.
            for (double &f : factors)
                f = std::abs(f - cell.median);
            cell.mad = medianOf(factors);
            // The order matters: too little data rules a cell out before its spread is considered.
            // Twelve hits with a spread of 1 % make Medium, because High also needs 20 hits.
            if (cell.hits < setup.minHits || cell.weight < setup.minWeight)
                cell.confidence = Confidence::None;
            else if (cell.hits >= 20 && cell.mad <= 0.02 * cell.median)
                cell.confidence = Confidence::High;
            else if (cell.mad > 0.05 * cell.median)
                cell.confidence = Confidence::Low;
            else
                cell.confidence = Confidence::Medium;
            // Locked and doubtful cells are not given a change, and NaN there means "leave alone"
            // to applyCorrection and percentMap. With a maximum change of 15 %, a mean of 1.25
            // becomes 1.15.
            if (cell.confidence != Confidence::None && !cell.locked)
                cell.change = std::clamp(cell.mean, lo, hi);
        }
    }
    return r;
}

// Starts from empty samples, dropping whatever the caller's held. If a log fails, *out is
// untouched, but the caller's samples keep the logs added before it.
bool computeCorrection(const std::vector<const ChannelSource *> &logs, const CorrectionSetup &setup,
                       CorrectionResult *out, QString *error, CorrectionSamples *samples)
{
    CorrectionSamples own;
    CorrectionSamples &s = samples ? *samples : own;
    s = {};
    if (!checkCorrectionSetup(setup, error))
        return false;
    for (const ChannelSource *log : logs) {
        if (!addLogSamples(*log, setup, &s, error))
            return false;
    }
    // Without logs nothing has sized the table, so it gets its empty cells here and the result has
    // the shape of the axes.
    if (logs.empty())
        s.factors.assign(std::size_t(setup.xCount() * setup.yCount()), {});
    *out = summariseCorrection(s, setup);
    return true;
}

namespace {

bool sameAxis(const std::vector<double> &map, const std::vector<double> &ours, char name,
              QString *error)
{
    // The common part is compared first, so that the message can name the first breakpoint that
    // differs; a mere difference in length is reported after it. Values must be exactly equal, as
    // cells are matched by index alone.
    for (std::size_t i = 0; i < std::min(map.size(), ours.size()); ++i) {
        if (map[i] != ours[i]) {
            *error = QStringLiteral("the map's %1 breakpoint %2 is %3, the correction's is %4")
                         .arg(QLatin1Char(name))
                         .arg(i + 1)
                         .arg(shortestNumber(map[i]), shortestNumber(ours[i]));
            return false;
        }
    }
    if (map.size() != ours.size()) {
        *error = QStringLiteral("the map has %1 %2 breakpoints, the correction %3")
                     .arg(map.size())
                     .arg(QLatin1Char(name))
                     .arg(ours.size());
        return false;
    }
    return true;
}

double rounded(double v, int decimals)
{
    // Through the decimal text, so that 45.675 to two decimals is what the text shows.
    return QString::number(v, 'f', decimals).toDouble();
}

} // namespace

// The result must come from the same setup, because its cells are indexed by the map's axes once
// those are found equal to the setup's. It is also written to: newValue is filled for each cell.
bool applyCorrection(CorrectionResult *result, const CorrectionSetup &setup, const FuelMap &current,
                     double deadTime, FuelMap *out, QString *error)
{
    if (!sameAxis(current.x, setup.xAxis, 'X', error) ||
        !sameAxis(current.y, setup.yAxis, 'Y', error))
        return false;
    // Changed as a copy and moved out at the end, so a failure leaves *out alone and out may be
    // the same object as current.
    FuelMap map = current;
    for (int yi = 0; yi < map.yCount(); ++yi) {
        for (int xi = 0; xi < map.xCount(); ++xi) {
            const std::size_t c = std::size_t(yi * map.xCount() + xi);
            CorrectionCell &cell = result->cells[c];
            const double old = current.values[c];
            // Only the part above the dead time is scaled: 5.0 with a dead time of 1.0 and a
            // change of 1.1 becomes 1 + 4 * 1.1 = 5.4. A cell without a change keeps its value and
            // is not rounded either.
            if (!std::isnan(cell.change))
                map.values[c] = rounded(deadTime + (old - deadTime) * cell.change, map.decimals);
            cell.newValue = map.values[c];
        }
    }
    *out = std::move(map);
    return true;
}

// The change as a percentage, so 1.08 shows as 8 and 0.95 as -5; cells without a change stay null.
FuelMap percentMap(const CorrectionResult &result, const CorrectionSetup &setup)
{
    FuelMap map;
    map.x = setup.xAxis;
    map.y = setup.yAxis;
    map.decimals = 2;
    // A result of other axes (none computed yet) gives an empty table on these.
    const bool same = result.cells.size() == setup.xAxis.size() * setup.yAxis.size();
    map.values.assign(setup.xAxis.size() * setup.yAxis.size(), kNull);
    for (std::size_t c = 0; same && c < result.cells.size(); ++c) {
        const double change = result.cells[c].change;
        if (!std::isnan(change))
            map.values[c] = rounded((change - 1) * 100, 2);
    }
    return map;
}

// Borrows the parser for bin edges and rewords its error, so that the user reads about
// breakpoints.
bool parseBreakpoints(const QString &text, std::vector<double> *out, QString *error)
{
    if (parseEdges(text, out, error))
        return true;
    error->replace(QStringLiteral("bin edges"), QStringLiteral("breakpoints"));
    error->replace(QStringLiteral("E1,E2,..."), QStringLiteral("B1,B2,..."));
    return false;
}

} // namespace tq
