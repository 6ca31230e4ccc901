// SPDX-License-Identifier: GPL-3.0-or-later
#include "CorrectCommand.h"

#include "AnalysisCommands.h"
#include "CliPrompts.h"
#include "analysis/FuelCorrection.h"
#include "analysis/MathChannels.h"
#include "analysis/TableText.h"
#include "store/LogTable.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>
#include <memory>

namespace tq::cli {

namespace {

// Works out a fuel correction from one or more logs and reports it as maps, JSON or both.
// runCorrect() turns the options into a CorrectionSetup, reads the maps and logs, has the
// correction computed over all logs together, and only then writes files and stdout. A mistake in
// the options goes through usage(), a file that cannot be read or written through fail(), so the
// exit code tells the two apart. The other functions here build the JSON text and the bytes of a
// map file.
int usage(const QString &reason)
{
    std::fprintf(stderr, "tarnquillo-cli: %s\n", qPrintable(reason));
    return Usage;
}

// QJsonDocument holds an array or an object, not a bare string, so the string is wrapped in an
// array for escaping and the two brackets are cut off again: ["rpm"] becomes "rpm" with its
// quotes.
QString jsonString(const QString &s)
{
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// JSON has no NaN, so a value that does not exist is written as null.
QString jsonNumber(double v)
{
    return std::isnan(v) ? QStringLiteral("null") : shortestNumber(v);
}

QString jsonAxis(const QString &channel, const std::vector<double> &axis)
{
    QStringList numbers;
    for (double v : axis)
        numbers << jsonNumber(v);
    return QStringLiteral("{\"channel\": %1, \"axis\": [%2]}")
        .arg(jsonString(channel), numbers.join(QStringLiteral(", ")));
}

// Puts the text together by hand, which keeps the keys in the order written here, where
// QJsonObject would sort them. "cells" is an array of rows along y, each with its cells along x.
QString correctionJson(const CorrectionResult &r, const CorrectionSetup &s, const QString &x,
                       const QString &y, const QString &targetTable)
{
    // "delay" has two forms: a single number of seconds, or for a curve an array of [rpm, seconds]
    // pairs such as [[1000, 0.2], [6000, 0.05]].
    QString delay;
    if (s.delay.curve.empty()) {
        delay = jsonNumber(s.delay.seconds);
    } else {
        QStringList points;
        for (const auto &[rpm, seconds] : s.delay.curve)
            points << QStringLiteral("[%1, %2]").arg(jsonNumber(rpm), jsonNumber(seconds));
        delay = u'[' + points.join(QStringLiteral(", ")) + u']';
    }
    QStringList filtered;
    for (int i = 0; i < kCorrectionRuleCount; ++i) {
        // A filter that is switched off is left out, which sets it apart from one that ran and
        // removed 0 rows.
        if (s.rules[std::size_t(i)].enabled)
            filtered << QStringLiteral("%1: %2").arg(
                jsonString(ruleName(CorrectionRule(i))),
                QString::number(r.counts.byRule[std::size_t(i)]));
    }
    if (!s.filter.trimmed().isEmpty())
        filtered << QStringLiteral("\"formula\": %1").arg(r.counts.byFormula);
    QStringList rows;
    for (int yi = 0; yi < r.yCount; ++yi) {
        QStringList cells;
        for (int xi = 0; xi < r.xCount; ++xi) {
            const CorrectionCell &c = r.cell(xi, yi);
            cells << QStringLiteral("{\"hits\": %1, \"weight\": %2, \"mean\": %3, \"median\": %4, "
                                    "\"mad\": %5, \"confidence\": %6, \"change\": %7, \"new\": %8}")
                         .arg(QString::number(c.hits), jsonNumber(c.weight), jsonNumber(c.mean),
                              jsonNumber(c.median), jsonNumber(c.mad),
                              jsonString(confidenceName(c.confidence)), jsonNumber(c.change),
                              jsonNumber(c.newValue));
        }
        rows << u'[' + cells.join(QStringLiteral(", ")) + u']';
    }
    // Each arg() call gets all its strings at once, so a "%1" inside a channel name or file name
    // is not taken for a placeholder, as it could be with chained calls. The second template
    // starts again at %1.
    return QStringLiteral("{\"x\": %1, \"y\": %2, \"measured\": %3, \"target\": %4, \"delay\": %5, "
                          "\"method\": %6, \"rows\": %7, \"used\": %8, \"outside\": %9, ")
               .arg(jsonAxis(x, s.xAxis), jsonAxis(y, s.yAxis), jsonString(s.measured),
                    targetTable.isEmpty()
                        ? jsonNumber(s.targetAfr)
                        : QStringLiteral("{\"table\": %1}").arg(jsonString(targetTable)),
                    delay, jsonString(methodName(s.method)), QString::number(r.counts.rows),
                    QString::number(r.counts.used), QString::number(r.counts.outside)) +
           QStringLiteral("\"null\": %1, \"filtered\": {%2}, \"cells\": [%3]}\n")
               .arg(QString::number(r.counts.nulls), filtered.join(QStringLiteral(", ")),
                    rows.join(QStringLiteral(", ")));
}

// The text of a map file: tab-separated for .tsv and .txt, else comma-separated.
QByteArray mapBytes(const FuelMap &map, const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const bool tabs = suffix == u"tsv" || suffix == u"txt";
    return mapText(map, tabs ? u'\t' : u',').toUtf8();
}

bool parseNumberOption(const QString &option, const QString &text, double *out, QString *error)
{
    bool ok = false;
    *out = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(*out)) {
        *error = QStringLiteral("%1: \"%2\" is not a number").arg(option, text);
        return false;
    }
    return true;
}

} // namespace

// The steps depend on each other: the map is read before the axes, which may come from it, and the
// setup is checked once the axes are filled in. No output file is touched until the correction has
// been computed and applied.
int runCorrect(const GlobalOptions &g, const CorrectOptions &o)
{
    CorrectionSetup s;
    QString error;
    s.x = o.x;
    s.y = o.y;
    s.measured = o.measured;
    s.minHits = o.minHits;
    s.minWeight = o.minWeight;
    s.maxChange = o.maxChange;
    s.filter = o.filter;
    const auto method = methodFromName(o.method);
    if (!method)
        return usage(
            QStringLiteral("--method: \"%1\" is neither bilinear nor nearest").arg(o.method));
    s.method = *method;
    if (!o.output.isEmpty() && o.map.isEmpty())
        return usage(QStringLiteral("-o writes the new map, and needs --map"));
    if (!o.target.isEmpty() && !o.targetTable.isEmpty())
        return usage(QStringLiteral("--target and --target-table cannot both be given"));
    if (!o.delay.isEmpty() && !o.delayCurve.isEmpty())
        return usage(QStringLiteral("--delay and --delay-curve cannot both be given"));
    // These options arrive as text, so that "not given" (empty) differs from a given 0; when one
    // is missing the default in the setup stays.
    if (!o.target.isEmpty() &&
        !parseNumberOption(QStringLiteral("--target"), o.target, &s.targetAfr, &error))
        return usage(error);
    if (!o.delay.isEmpty() && !parseSensorDelay(o.delay, &s.delay, &error))
        return usage(QStringLiteral("--delay: %1").arg(error));
    if (!o.delayCurve.isEmpty() && !parseDelayCurve(o.delayCurve, &s.delay, &error))
        return usage(QStringLiteral("--delay-curve: %1").arg(error));
    for (const QString &name : o.noFilter) {
        const auto rule = ruleFromName(name);
        if (!rule)
            return usage(QStringLiteral("--no-filter: unknown filter \"%1\"").arg(name));
        s.rules[std::size_t(*rule)].enabled = false;
    }
    for (const QString &assignment : o.setFilter) {
        const qsizetype eq = assignment.indexOf(u'=');
        // Splits at the first "=". Without one there is no rule, which gets the same message as an
        // unknown name.
        const auto rule = eq < 0 ? std::nullopt : ruleFromName(assignment.left(eq).trimmed());
        if (!rule)
            return usage(
                QStringLiteral("--set-filter: expected NAME=VALUE with a filter's name, got \"%1\"")
                    .arg(assignment));
        if (!parseRuleValue(*rule, assignment.mid(eq + 1), &s.rules[std::size_t(*rule)], &error))
            return usage(QStringLiteral("--set-filter: %1").arg(error));
    }
    if (!o.targetTable.isEmpty()) {
        FuelMap target;
        if (!readMapFile(o.targetTable, &target, &error))
            return fail(error);
        s.targetTable = target;
    }
    FuelMap current;
    if (!o.map.isEmpty() && !readMapFile(o.map, &current, &error))
        return fail(error);
    // Explicit breakpoints win over the axis of the map. With neither there is nothing to take,
    // and the option is asked for by name.
    for (auto [text, axis, option] :
         {std::tuple{&o.xAxis, &s.xAxis, "--xaxis"}, std::tuple{&o.yAxis, &s.yAxis, "--yaxis"}}) {
        if (text->isEmpty()) {
            if (o.map.isEmpty())
                return usage(
                    QStringLiteral("%1 is needed without --map").arg(QLatin1String(option)));
            *axis = axis == &s.xAxis ? current.x : current.y;
        } else if (!parseBreakpoints(*text, axis, &error)) {
            return usage(QStringLiteral("%1: %2").arg(QLatin1String(option), error));
        }
    }
    if (!checkCorrectionSetup(s, &error))
        return usage(error);

    // The channels are built on a log and the sources point to the channels. Holding both by
    // unique_ptr keeps their addresses fixed while the vectors grow, and declaring the logs first
    // means they are destroyed after the channels that use them.
    std::vector<std::unique_ptr<LogTable>> logs;
    std::vector<std::unique_ptr<MathChannels>> channels;
    std::vector<const ChannelSource *> sources;
    for (const QString &input : o.inputs) {
        logs.push_back(std::make_unique<LogTable>());
        if (!readLog(input, *logs.back(), &error))
            return fail(error);
        channels.push_back(std::make_unique<MathChannels>(*logs.back()));
        if (const int code = loadChannels(*channels.back(), o.channelsFile); code != Success)
            return code;
        sources.push_back(channels.back().get());
    }
    CorrectionResult result;
    CorrectionSamples samples;
    if (!computeCorrection(sources, s, &result, &error, &samples))
        return usage(error);
    FuelMap newMap;
    // Takes the result by pointer and may change it, so it comes before the percent map and the
    // JSON are made. Without --map newMap stays empty, which does no harm because -o was refused
    // without --map above.
    if (!o.map.isEmpty() && !applyCorrection(&result, s, current, o.deadTime, &newMap, &error))
        return fail(QStringLiteral("%1: %2").arg(o.map, error));

    // Entry i belongs to input i, since the sources were added in the order of the inputs.
    for (std::size_t i = 0; i < samples.logs.size(); ++i) {
        const CorrectionCounts &c = samples.logs[i];
        std::fprintf(stderr,
                     "%s: %lld rows; %lld used, %lld filtered, %lld outside the axes, %lld with a "
                     "null X, Y or measured value, %lld delayed past the last row\n",
                     qPrintable(o.inputs[qsizetype(i)]), static_cast<long long>(c.rows),
                     static_cast<long long>(c.used), static_cast<long long>(c.filtered),
                     static_cast<long long>(c.outside), static_cast<long long>(c.nulls),
                     static_cast<long long>(c.pastEnd));
    }
    // These counts cover all logs together, unlike the lines above, which give one log each.
    QStringList removed;
    for (int i = 0; i < kCorrectionRuleCount; ++i) {
        const CorrectionRule rule = CorrectionRule(i);
        if (s.rules[std::size_t(i)].enabled)
            removed << QStringLiteral("%1 (%2) %3")
                           .arg(ruleName(rule), ruleText(rule, s.rules[std::size_t(i)]))
                           .arg(result.counts.byRule[std::size_t(i)]);
    }
    if (!s.filter.trimmed().isEmpty())
        removed << QStringLiteral("formula %1").arg(result.counts.byFormula);
    if (!removed.isEmpty())
        std::fprintf(stderr, "removed by filter: %s\n",
                     qPrintable(removed.join(QStringLiteral(", "))));

    CliPrompts prompts(g.yes);
    // Prints the reason itself through fail() and returns only whether the file was written. A
    // refusal at the second file leaves the first one in place.
    const auto write = [&](const QString &file, const QByteArray &bytes) {
        if (QFileInfo::exists(file) &&
            !prompts.ask(QStringLiteral("%1 exists. Replace it?").arg(file))) {
            fail(QStringLiteral("%1 exists; not replaced").arg(file));
            return false;
        }
        QString why;
        if (!writeTextFile(file, bytes, &why)) {
            fail(why);
            return false;
        }
        return true;
    };
    const FuelMap percent = percentMap(result, s);
    if (!o.output.isEmpty() && !write(o.output, mapBytes(newMap, o.output)))
        return Failure;
    if (!o.changes.isEmpty() && !write(o.changes, mapBytes(percent, o.changes)))
        return Failure;
    QString text;
    if (g.json) {
        const auto name = [&](const QString &channel) {
            // The first log supplies the display names for all; a channel it does not know keeps
            // the name given in the option.
            const int c = sources.empty() ? -1 : sources.front()->indexOf(channel);
            return c >= 0 ? sources.front()->displayName(c) : channel;
        };
        text = correctionJson(result, s, name(s.x), name(s.y), o.targetTable);
    } else if (o.output.isEmpty() && o.changes.isEmpty()) {
        text = mapText(percent);
    }
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return Success;
}

} // namespace tq::cli
