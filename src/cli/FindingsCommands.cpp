// SPDX-License-Identifier: GPL-3.0-or-later
#include "FindingsCommands.h"

#include "AnalysisCommands.h"
#include "analysis/DelayMeasurement.h"
#include "analysis/HealthChecks.h"
#include "analysis/MathChannels.h"
#include "analysis/Pulls.h"
#include "app/DMTarn1.h"
#include "app/StartupSettings.h"
#include "store/LogTable.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tq::cli {

namespace {

// Runs the check, pulls and delay subcommands on one log and prints the result as text lines, or
// as indented JSON when g.json is set. add() binds the options to members, so it and the
// command-line parse must come before run(), which dereferences the subcommand pointers. run()
// reads the log into a data module, loads the math channels and passes the module's MathChannels
// to the chosen run function. Results go to stdout and check's errors to stderr, which keeps piped
// JSON parseable. The JSON helpers write a missing value as null, not as a number.
QJsonValue jsonNumber(double v)
{
    return isNullValue(v) ? QJsonValue() : QJsonValue(v);
}

// An empty optional becomes JSON null, which keeps an absent value distinct from a real 0.
QJsonValue jsonNumber(const std::optional<double> &v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// The keys are present even when a statistic is null: QJsonValue() is JSON null, and inserting it
// keeps the key, where an undefined value would drop it.
QJsonObject spanJson(const ChannelSpan &s)
{
    return {{"name", s.name},
            {"min", jsonNumber(s.minimum)},
            {"max", jsonNumber(s.maximum)},
            {"mean", jsonNumber(s.mean)}};
}

// Row numbers are cast to double, which holds whole numbers exactly up to 2^53.
QJsonObject rowsJson(const StretchRows &r)
{
    return {{"start", r.start},
            {"end", r.end},
            {"duration", r.duration()},
            {"firstRow", double(r.first)},
            {"lastRow", double(r.last)}};
}

// The flush puts the text out at once, so it keeps its place among later lines on the unbuffered
// stderr.
void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printJson(const QJsonObject &o)
{
    print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
}

// The newline ends a line rather than separating two, so an empty list prints nothing at all, not
// a blank line.
void printLines(const QStringList &lines)
{
    QString text;
    for (const QString &l : lines)
        text += l + u'\n';
    print(text);
}

// Takes the unit from the settings file named in the global options, else from the one that
// belongs to the program's folder. applicationDirPath() needs a QCoreApplication to exist by then.
int temperatureUnit(const GlobalOptions &g)
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString file = g.settingsFile.isEmpty() ? settingsFileNameFor(folder) : g.settingsFile;
    return readStartupSettings(folder, file).temperatureUnit;
}

// Returns Usage for a bad --fail-on before any work is done. Otherwise the report is printed first
// and the exit code chosen last, so a caller gets the findings whatever the code says.
int runCheck(const GlobalOptions &g, const MathChannels &source, const QString &checksFile,
             const QString &failOn)
{
    // Stays unset without --fail-on, and then no finding can change the exit code.
    std::optional<Severity> threshold;
    if (failOn == QLatin1String("warning"))
        threshold = Severity::Warning;
    else if (failOn == QLatin1String("alarm"))
        threshold = Severity::Alarm;
    else if (!failOn.isEmpty()) {
        std::fprintf(stderr, "tarnquillo-cli: --fail-on takes alarm or warning\n");
        return Usage;
    }
    QList<HealthCheck> checks = starterHealthChecks(temperatureUnit(g));
    QString error;
    // A checks file that does not load ends the command here; it does not fall back on the starter
    // set.
    if (!checksFile.isEmpty() && !loadHealthChecksFile(checksFile, &checks, &error))
        return fail(error);

    const CheckReport report = runHealthChecks(source, checks);
    // A check with an error does not stop the report: the findings are still printed below, and
    // JSON output repeats the errors in its own array.
    for (const CheckError &e : report.errors)
        std::fprintf(stderr, "tarnquillo-cli: check \"%s\": %s\n", qPrintable(e.checkName),
                     qPrintable(e.error.message));
    bool found = false;
    // An alarm meets either threshold; another severity has to equal it. With --fail-on alarm a
    // warning gives false, with --fail-on warning both a warning and an alarm give true.
    for (const Finding &f : report.findings)
        found = found || (threshold && (f.severity == Severity::Alarm || *threshold == f.severity));
    if (g.json) {
        QJsonArray findings, errors;
        for (const Finding &f : report.findings) {
            QJsonObject o = rowsJson(f.rows);
            QJsonArray channels;
            for (const ChannelSpan &c : f.channels)
                channels.append(spanJson(c));
            o["check"] = f.checkName;
            o["severity"] = severityName(f.severity);
            o["channels"] = channels;
            o["text"] = findingText(f);
            findings.append(o);
        }
        for (const CheckError &e : report.errors)
            errors.append(QJsonObject{{"check", e.checkName},
                                      {"position", e.error.position},
                                      {"token", e.error.token},
                                      {"message", e.error.message}});
        printJson({{"findings", findings}, {"errors", errors}});
    } else {
        QStringList lines;
        for (const Finding &f : report.findings)
            lines << QStringLiteral("%1\t%2").arg(severityName(f.severity), findingText(f));
        printLines(lines);
    }
    // Findings outrank check errors: with --fail-on warning, one alarm and one broken check exit
    // with 3, while the same report without --fail-on exits with Failure.
    if (found)
        return FindingsFound;
    return report.errors.empty() ? Success : Failure;
}

// Only the throttle limit comes from the command line; the other pull options keep their defaults.
// A log without pulls is still a Success, with an empty list.
int runPulls(const GlobalOptions &g, const MathChannels &source, double throttle)
{
    PullOptions options;
    options.throttle = throttle;
    const std::vector<Pull> pulls = findPulls(source, options);
    if (g.json) {
        QJsonArray list;
        for (const Pull &p : pulls) {
            QJsonObject o = rowsJson(p.rows);
            o["rpmStart"] = p.rpmStart;
            o["rpmPeak"] = p.rpmPeak;
            o["peakTime"] = p.peakTime;
            o["rpmPerSecond"] = p.risePerSecond;
            o["FR1"] = spanJson(p.airFuel);
            o["IgnTiming"] = spanJson(p.timing);
            o["Pressure"] = spanJson(p.load);
            list.append(o);
        }
        printJson({{"pulls", list}});
    } else {
        QStringList lines;
        for (const Pull &p : pulls)
            lines << pullText(p);
        printLines(lines);
    }
    return Success;
}

// The text form returns early, and the rest builds the JSON. Finding no delay is not a failure:
// the exit code is Success in both forms.
int runDelay(const GlobalOptions &g, const MathChannels &source)
{
    const SensorDelayReport r = measureSensorDelay(source);
    if (!g.json) {
        printLines(sensorDelayText(r));
        return Success;
    }
    // Shared by the bands and the overall result, so both carry the same three keys.
    const auto summary = [](const DelayBandSummary &s) {
        return QJsonObject{{"steps", s.steps},
                           {"delay", jsonNumber(s.medianDelay)},
                           {"deadTime", jsonNumber(s.medianDeadTime)}};
    };
    QJsonArray bands;
    for (int b = 0; b < DelayBands::kCount; ++b) {
        QJsonObject o = summary(r.bands[std::size_t(b)]);
        // Band b lies between edges b - 1 and b, so band 1 runs from kEdges[0] to kEdges[1]. The
        // first band has no lower edge and the last no upper one; null stands there, and the array
        // is not indexed out of bounds.
        o["rpmFrom"] = b == 0 ? QJsonValue() : DelayBands::kEdges[std::size_t(b - 1)];
        o["rpmTo"] =
            b == DelayBands::kCount - 1 ? QJsonValue() : DelayBands::kEdges[std::size_t(b)];
        bands.append(o);
    }
    QJsonObject o = summary(r.overall);
    o["bands"] = bands;
    // The delay as the fuel correction takes it: seconds, or [RPM, seconds] points.
    QJsonValue delay;
    // A curve takes precedence over the single figure. With no delay at all neither branch runs,
    // and the value stays null.
    if (r.delay && r.delay->curve.empty())
        delay = r.delay->seconds;
    else if (r.delay) {
        QJsonArray points;
        for (const auto &[rpm, seconds] : r.delay->curve)
            points.append(QJsonArray{rpm, seconds});
        delay = points;
    }
    o["correctionDelay"] = delay;
    // The StepRejection values serve as indexes into the rejected counts, so the enum and the
    // array must keep the same order.
    o["rejected"] = QJsonObject{{"notSettled", r.rejected[std::size_t(StepRejection::NotSettled)]},
                                {"wrongWay", r.rejected[std::size_t(StepRejection::WrongWay)]},
                                {"noResponse", r.rejected[std::size_t(StepRejection::NoResponse)]}};
    printJson(o);
    return Success;
}

} // namespace

// CLI11 keeps references to the bound members, so this object must stay in place until parsing is
// done. The three subcommands share m_file and m_channelsFile.
void FindingsCommands::add(CLI::App &app)
{
    m_check = app.add_subcommand("check", "Find the stretches of a log that the health checks "
                                          "flag (lean under load, injector duty, ...)");
    m_pulls = app.add_subcommand("pulls", "List a log's full-throttle pulls");
    m_delay = app.add_subcommand("delay", "Measure the wideband's delay at the log's fuel steps");
    for (CLI::App *c : {m_check, m_pulls, m_delay}) {
        c->add_option("file", m_file, "Log file")->required()->check(CLI::ExistingFile);
        c->add_option("--channels", m_channelsFile, "Math channels (JSON file) to use")
            ->check(CLI::ExistingFile);
    }
    m_check->add_option("--checks", m_checksFile, "Checks (JSON file; default: the starter set)")
        ->check(CLI::ExistingFile);
    m_check->add_option("--fail-on", m_failOn,
                        "Exit with 3 when a finding of this severity or worse is found: alarm "
                        "or warning");
    // The default is the initializer of m_throttle, which CLI11 leaves alone when the option is
    // absent; the 90 in the help text must be kept in step with it.
    m_pulls->add_option("--tps", m_throttle, "Throttle at or above which a pull runs (default 90)");
}

std::optional<int> FindingsCommands::run(const GlobalOptions &g) const
{
    // A CLI::App converts to true once it was parsed, so this asks whether one of the three was
    // chosen.
    if (!*m_check && !*m_pulls && !*m_delay)
        return std::nullopt;
    // The module owns the log table and the math channels that source refers to, so it has to live
    // until the chosen run function returns.
    const std::unique_ptr<TDMTarn1> dm = dataModule(g);
    QString error;
    if (!readLog(QString::fromStdString(m_file), *dm->DataLog(), &error))
        return fail(error);
    MathChannels &source = *dm->Math();
    if (const int code = loadChannels(source, QString::fromStdString(m_channelsFile));
        code != Success)
        return code;
    if (*m_check)
        return runCheck(g, source, QString::fromStdString(m_checksFile),
                        QString::fromStdString(m_failOn));
    if (*m_pulls)
        return runPulls(g, source, m_throttle);
    // The test at the top leaves delay as the one remaining choice.
    return runDelay(g, source);
}

} // namespace tq::cli
