// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/HealthChecks.h"

#include "analysis/ChannelSource.h"
#include "common/SaveFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <future>
#include <optional>
#include <thread>

namespace tq {

namespace {

// LogTimes are sums and quotients of decimals: a stretch of 0.3 s can come out a few ulps short.
constexpr double kTimeSlack = 1e-9;

QString number(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

QString severityName(Severity s)
{
    // Any value other than Alarm reads as "warning". These are the two words parseHealthChecks
    // accepts, so a change here must be made there too or saved checks stop loading.
    return s == Severity::Alarm ? QStringLiteral("alarm") : QStringLiteral("warning");
}

// Unit 1 takes the threshold in Fahrenheit (105 * 9 / 5 + 32 = 221), unit 2 in kelvin (105 +
// 273.15 = 378.15), and any other number falls back to Celsius.
QList<HealthCheck> starterHealthChecks(int temperatureUnit)
{
    // 105 degrees Celsius in the unit the engine temperature is logged in.
    const QString hot = temperatureUnit == 1   ? QStringLiteral("221")
                        : temperatureUnit == 2 ? QStringLiteral("378.15")
                                               : QStringLiteral("105");
    // A four-stroke cycle lasts two revolutions, 120000 / RPM ms, so InjMS * RPM / 1200 is the
    // injector's open time in percent of it: 10 ms at 6000 rpm gives 50, and 17 ms gives exactly
    // 85, which does not yet pass.
    return {
        {QStringLiteral("Lean under load"), QStringLiteral("FR1 > 13.2 && Pressure > 20"), 0.3,
         Severity::Alarm},
        {QStringLiteral("Injector duty high"), QStringLiteral("InjMS * RPM / 1200 > 85"), 0.5,
         Severity::Warning},
        {QStringLiteral("Battery low while running"),
         QStringLiteral("BatVolts < 12.0 && RPM > 1000"), 2.0, Severity::Warning},
        {QStringLiteral("Engine hot"), QStringLiteral("WTemp > %1").arg(hot), 5.0, Severity::Alarm},
        {QStringLiteral("Air hot"), QStringLiteral("ATemp > 60"), 5.0, Severity::Warning},
        {QStringLiteral("Wideband out of range"),
         QStringLiteral("(FR1 < 9 || FR1 > 20) && RPM > 500"), 1.0, Severity::Warning},
    };
}

// Finds the longest unbroken runs of non-zero flags, in row order. Both ends are inclusive: flags
// 0 1 1 1 0 give the single stretch of rows 1 to 3, timed by the samples at rows 1 and 3.
std::vector<StretchRows> stretchesOf(const std::vector<std::uint8_t> &pass,
                                     const std::vector<double> &time, double minSeconds)
{
    std::vector<StretchRows> out;
    // Arrays of different lengths are read only as far as the shorter one, which keeps both
    // indexes below in range.
    const qsizetype n = qsizetype(std::min(pass.size(), time.size()));
    qsizetype row = 0;
    while (row < n) {
        if (!pass[std::size_t(row)]) {
            ++row;
            continue;
        }
        qsizetype last = row;
        while (last + 1 < n && pass[std::size_t(last + 1)])
            ++last;
        StretchRows s{row, last, time[std::size_t(row)], time[std::size_t(last)]};
        // Only the times at the two ends matter: a null at either drops the whole stretch, while a
        // null between them does no harm. With a minimum of 0.3 s, a stretch of 0.2999999999 s is
        // still kept.
        if (!isNullValue(s.start) && !isNullValue(s.end) && s.duration() >= minSeconds - kTimeSlack)
            out.push_back(s);
        // Row last + 1 either failed or lies past the end, so stretches never overlap and the scan
        // stays linear.
        row = last + 1;
    }
    return out;
}

// Needs first <= last, both inclusive: rows 5 to 7 read three samples. Nulls count neither towards
// the extremes nor the mean; if every sample is null, all three results stay null and findingText
// leaves the channel out.
ChannelSpan spanOf(const ChannelSource &source, int channel, qsizetype first, qsizetype last)
{
    ChannelSpan s;
    s.channel = channel;
    s.name = source.displayName(channel);
    std::vector<double> v(std::size_t(last - first + 1));
    source.read(channel, first, qsizetype(v.size()), v.data());
    double sum = 0.0;
    qsizetype count = 0;
    s.minimum = kNull;
    s.maximum = kNull;
    for (double x : v) {
        if (isNullValue(x))
            continue;
        // The first real sample is taken unconditionally, because the minimum and maximum start as
        // null, a NaN, and no comparison with NaN is true.
        if (count == 0 || x < s.minimum)
            s.minimum = x;
        if (count == 0 || x > s.maximum)
            s.maximum = x;
        sum += x;
        ++count;
    }
    s.mean = count ? sum / double(count) : kNull;
    return s;
}

namespace {

// One check's slot, at the same index as the check. Either the formula compiled and findings may
// follow, or error is set and the check is never run.
struct CheckRun {
    Expression expression; // compiled on the calling thread: only its evaluation runs apart
    std::vector<Finding> findings;
    std::optional<CheckError> error;
};

// Expects an expression that has already compiled. It writes to nothing but its own run, which is
// what lets several calls share the source and the times.
void runCheck(const ChannelSource &source, const std::vector<double> &time, int index,
              const HealthCheck &c, CheckRun &run)
{
    const std::vector<double> values = run.expression.evaluate(source);
    std::vector<std::uint8_t> pass(values.size());
    // A null result counts as not passing, so a gap in the data ends a stretch instead of being
    // bridged.
    for (std::size_t r = 0; r < values.size(); ++r)
        pass[r] = !isNullValue(values[r]) && values[r] != 0.0;
    const QList<int> named = run.expression.channels();
    const int timeChannel = source.timeChannel();
    for (const StretchRows &s : stretchesOf(pass, time, c.minSeconds)) {
        Finding f{index, c.name, c.severity, s, {}};
        for (int channel : named)
            if (channel != timeChannel)
                f.channels.push_back(spanOf(source, channel, s.first, s.last));
        run.findings.push_back(std::move(f));
    }
}

// Below this many rows the checks run one after the other: a thread costs more than it saves.
constexpr qsizetype kParallelRows = 100'000;

} // namespace

// Compiles every formula first, evaluates those that compiled, then merges the slots. A formula
// that fails to compile becomes an error in the report and does not stop the other checks.
CheckReport runHealthChecks(const ChannelSource &source, const QList<HealthCheck> &checks)
{
    const int timeChannel = source.timeChannel();
    // Without a time channel the times stay null, so stretchesOf drops every stretch: the report
    // then has no findings, but still lists the compile errors.
    std::vector<double> time(std::size_t(source.rowCount()), kNull);
    if (timeChannel >= 0)
        source.read(timeChannel, 0, source.rowCount(), time.data());

    // Sized once and never grown, since the tasks hold references into it while they run.
    std::vector<CheckRun> runs(std::size_t(checks.size()));
    std::vector<int> compiled;
    for (int i = 0; i < checks.size(); ++i) {
        CheckRun &run = runs[std::size_t(i)];
        ExpressionError error;
        if (run.expression.compile(checks[i].formula, source, &error))
            compiled.push_back(i);
        else
            run.error = CheckError{i, checks[i].name, error};
    }
    // Each check reads the log and writes only its own run, so each may run on a thread of its
    // own.
    const auto run = [&](int i) { runCheck(source, time, i, checks[i], runs[std::size_t(i)]); };
    if (source.rowCount() >= kParallelRows && compiled.size() > 1 &&
        std::thread::hardware_concurrency() > 1) {
        // The calling thread takes the first check itself, so three checks start two threads.
        // Futures from std::async wait in their destructor, so even if a check throws, the threads
        // end before the locals they refer to are gone.
        std::vector<std::future<void>> pending;
        for (std::size_t k = 1; k < compiled.size(); ++k)
            pending.push_back(std::async(std::launch::async, run, compiled[k]));
        run(compiled[0]);
        for (auto &p : pending)
            p.get();
    } else {
        for (int i : compiled)
            run(i);
    }

    CheckReport report;
    // Slots are merged in check order, not in the order the threads finished, so the report is the
    // same on either path.
    for (CheckRun &run : runs) {
        if (run.error)
            report.errors.push_back(*run.error);
        for (Finding &f : run.findings)
            report.findings.push_back(std::move(f));
    }
    // Findings that start at the same time keep the order of their checks. The comparison needs
    // real numbers, which holds because stretchesOf lets no null start through.
    std::stable_sort(
        report.findings.begin(), report.findings.end(),
        [](const Finding &a, const Finding &b) { return a.rows.start < b.rows.start; });
    return report;
}

QString findingText(const Finding &f)
{
    // Passing all three arguments in one call replaces the markers in a single pass, so a "%2"
    // typed in a check's name is kept as it is.
    QString text = QStringLiteral("%1: %2 s at %3 s")
                       .arg(f.checkName, number(f.rows.duration()), number(f.rows.start));
    for (const ChannelSpan &c : f.channels)
        if (!isNullValue(c.minimum))
            text += QStringLiteral(", ") + channelSpanText(c);
    return text;
}

QString channelSpanText(const ChannelSpan &c)
{
    return c.minimum == c.maximum
               ? QStringLiteral("%1 %2").arg(c.name, number(c.minimum))
               : QStringLiteral("%1 %2 to %3").arg(c.name, number(c.minimum), number(c.maximum));
}

// The list is assigned only after every entry has passed, so a failure leaves *out untouched.
// Formulas are not compiled and repeated names are not looked for here; healthChecksProblem does
// both against a log.
bool parseHealthChecks(const QByteArray &json, QList<HealthCheck> *out, QString *error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error =
            QStringLiteral("not JSON (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset);
        return false;
    }
    if (!doc.isArray()) {
        *error = QStringLiteral("the checks must be a JSON array");
        return false;
    }
    QList<HealthCheck> list;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString which = QStringLiteral("check %1").arg(i + 1);
        if (!array[i].isObject()) {
            *error = QStringLiteral("%1 is not an object").arg(which);
            return false;
        }
        const QJsonObject o = array[i].toObject();
        HealthCheck c;
        const QJsonValue name = o.value(QLatin1String("name"));
        const QJsonValue formula = o.value(QLatin1String("formula"));
        const QJsonValue seconds = o.value(QLatin1String("seconds"));
        const QJsonValue severity = o.value(QLatin1String("severity"));
        if (!name.isString() || name.toString().trimmed().isEmpty()) {
            *error = QStringLiteral("%1: \"name\" must be a text").arg(which);
            return false;
        }
        if (!formula.isString()) {
            *error = QStringLiteral("%1: \"formula\" must be a text").arg(which);
            return false;
        }
        // A missing "seconds" is allowed and becomes 0 below, but an explicit null is refused, as
        // it is neither undefined nor a number.
        if (!seconds.isUndefined() &&
            (!seconds.isDouble() || !(seconds.toDouble() >= 0.0) || seconds.toDouble() > 1e6)) {
            *error =
                QStringLiteral("%1: \"seconds\" must be a number from 0 to 1000000").arg(which);
            return false;
        }
        // The default also stands in for a value that is not a text, so the isString test below is
        // what rejects a severity of, say, 3.
        const QString sev = severity.toString(QStringLiteral("warning"));
        if (!severity.isUndefined() && (!severity.isString() || (sev != QLatin1String("warning") &&
                                                                 sev != QLatin1String("alarm")))) {
            *error = QStringLiteral("%1: \"severity\" must be \"warning\" or \"alarm\"").arg(which);
            return false;
        }
        c.name = name.toString();
        c.formula = formula.toString();
        c.minSeconds = seconds.toDouble(0.0);
        c.severity = sev == QLatin1String("alarm") ? Severity::Alarm : Severity::Warning;
        list << c;
    }
    *out = list;
    return true;
}

QByteArray healthChecksToJson(const QList<HealthCheck> &checks)
{
    QJsonArray array;
    for (const HealthCheck &c : checks)
        array.append(QJsonObject{{"name", c.name},
                                 {"formula", c.formula},
                                 {"seconds", c.minSeconds},
                                 {"severity", severityName(c.severity)}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool loadHealthChecksFile(const QString &path, QList<HealthCheck> *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    QString why;
    if (!parseHealthChecks(f.readAll(), out, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

bool saveHealthChecksFile(const QString &path, const QList<HealthCheck> &checks, QString *error)
{
    QString cause;
    if (!saveWholeFile(path, healthChecksToJson(checks), &cause)) {
        *error = QStringLiteral("%1: %2").arg(path, cause);
        return false;
    }
    return true;
}

// Returns the first problem, or an empty text when there is none, in which case *index and *column
// are not written. Column 0 is the name, 1 the formula and 2 the duration; either pointer may be
// null.
QString healthChecksProblem(const QList<HealthCheck> &checks, const ChannelSource &source,
                            int *index, int *column)
{
    const auto fault = [&](int i, int c, const QString &text) {
        if (index)
            *index = i;
        if (column)
            *column = c;
        return text;
    };
    for (int i = 0; i < checks.size(); ++i) {
        const HealthCheck &c = checks[i];
        const QString which = QStringLiteral("Check %1").arg(i + 1);
        if (c.name.trimmed().isEmpty())
            return fault(i, 0, QStringLiteral("%1 has no name").arg(which));
        // Only earlier checks are compared, so the later of two equal names is the one reported.
        // Case is ignored: "engine HOT" repeats "Engine hot".
        for (int j = 0; j < i; ++j)
            if (checks[j].name.compare(c.name, Qt::CaseInsensitive) == 0)
                return fault(i, 0, QStringLiteral("\"%1\" is there twice").arg(c.name));
        Expression e;
        ExpressionError error;
        if (!e.compile(c.formula, source, &error))
            return fault(i, 1, QStringLiteral("%1: %2").arg(c.name, error.message));
        // Written as a negation so that a NaN duration is refused as well.
        if (!(c.minSeconds >= 0.0))
            return fault(i, 2, QStringLiteral("%1: the duration cannot be negative").arg(c.name));
    }
    return {};
}

} // namespace tq
