// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/Expression.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace tq {

class ChannelSource;

enum class Severity { Warning, Alarm };
QString severityName(Severity s); // "warning", "alarm"

// A named boolean formula that must hold for at least `minSeconds` to be worth telling.
struct HealthCheck {
    QString name;
    QString formula;
    double minSeconds = 0.0;
    Severity severity = Severity::Warning;
    bool operator==(const HealthCheck &) const = default;
};

// The starter set. Engine temperature is logged in the unit the settings show (0 Celsius,
// 1 Fahrenheit, 2 Kelvin), so its limit follows that unit.
QList<HealthCheck> starterHealthChecks(int temperatureUnit = 0);

// The minimum, maximum and mean of one channel over a stretch of rows (nulls left out).
struct ChannelSpan {
    int channel = -1;
    QString name;
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
};

// One stretch of consecutive rows for which a formula held.
struct StretchRows {
    qsizetype first = 0;
    qsizetype last = 0;
    double start = 0.0; // LogTime of the first row
    double end = 0.0;   // LogTime of the last row
    double duration() const { return end - start; }
};

struct Finding {
    int check = -1; // index into the list of checks
    QString checkName;
    Severity severity = Severity::Warning;
    StretchRows rows;
    std::vector<ChannelSpan> channels; // each channel the formula names, in order of first use
};

struct CheckError {
    int check = -1;
    QString checkName;
    ExpressionError error;
};

struct CheckReport {
    std::vector<Finding> findings;  // in time order
    std::vector<CheckError> errors; // checks whose formula did not compile; the rest still ran
};

// Runs every check over the rows of the source. A row whose formula is null (a null input)
// breaks a stretch, as a false one does. A stretch counts when its last row's LogTime is at
// least minSeconds after its first row's.
CheckReport runHealthChecks(const ChannelSource &source, const QList<HealthCheck> &checks);

// The stretches of rows where `pass` is set, from LogTime `time`, lasting at least minSeconds.
std::vector<StretchRows> stretchesOf(const std::vector<std::uint8_t> &pass,
                                     const std::vector<double> &time, double minSeconds);

// The statistics of a channel over rows [first, last].
ChannelSpan spanOf(const ChannelSource &source, int channel, qsizetype first, qsizetype last);

// "Lean under load: 0.6 s at 104.2 s, FR1 up to 14.1, Pressure up to 45".
QString findingText(const Finding &f);
// "FR1 13.3 to 13.5", or "FR1 13.3" when it held one value.
QString channelSpanText(const ChannelSpan &c);

// The file form: a JSON array of objects with "name", "formula", "seconds" and "severity"
// ("warning" or "alarm"). A bad file changes nothing and the error says where.
[[nodiscard]] bool parseHealthChecks(const QByteArray &json, QList<HealthCheck> *out,
                                     QString *error);
QByteArray healthChecksToJson(const QList<HealthCheck> &checks);
[[nodiscard]] bool loadHealthChecksFile(const QString &path, QList<HealthCheck> *out,
                                        QString *error);
[[nodiscard]] bool saveHealthChecksFile(const QString &path, const QList<HealthCheck> &checks,
                                        QString *error);

// What is wrong with a list of checks against a log's channels (an empty name, a name twice, a
// formula that does not compile, a negative duration); empty when it checks. `index` is the
// check at fault and `column` 0 name, 1 formula, 2 seconds.
QString healthChecksProblem(const QList<HealthCheck> &checks, const ChannelSource &source,
                            int *index = nullptr, int *column = nullptr);

} // namespace tq
