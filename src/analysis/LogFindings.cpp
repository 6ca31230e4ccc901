// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/LogFindings.h"

#include "analysis/DelayMeasurement.h"
#include "analysis/Pulls.h"

#include <QStringList>

#include <algorithm>

namespace tq {

// Turns a log into the lines of a findings list. Health check stretches and pulls are gathered
// first and sorted together by start time, then the sensor delay summary goes behind them. Errors
// from the checks are handed back apart from the lines.
LogFindings findLogFindings(const ChannelSource &source, const QList<HealthCheck> &checks)
{
    LogFindings out;
    CheckReport report = runHealthChecks(source, checks);
    out.errors = std::move(report.errors);
    for (const Finding &f : report.findings) {
        const QString text = findingText(f);
        out.lines.push_back({FindingLine::Kind::Check, f.severity,
                             f.severity == Severity::Alarm
                                 ? QStringLiteral("Alarm: %1").arg(text)
                                 : QStringLiteral("Warning: %1").arg(text),
                             true, f.rows});
    }
    for (const Pull &p : findPulls(source))
        out.lines.push_back(
            {FindingLine::Kind::Pull, Severity::Warning, pullText(p), true, p.rows});
    // Stable, so a check and a pull starting at the same LogTime stay in the order they were
    // added, the check first. Sorting comes before the delay lines are added, since their default
    // start of 0.0 would mix them in among the stretches.
    std::stable_sort(
        out.lines.begin(), out.lines.end(),
        [](const FindingLine &a, const FindingLine &b) { return a.rows.start < b.rows.start; });
    for (const QString &line : sensorDelayText(measureSensorDelay(source)))
        out.lines.push_back({FindingLine::Kind::Delay, Severity::Warning, line, false, {}});
    return out;
}

QString findingsPlainText(const std::vector<FindingLine> &lines)
{
    QString text;
    for (const FindingLine &l : lines)
        text += l.text + u'\n';
    return text;
}

} // namespace tq
