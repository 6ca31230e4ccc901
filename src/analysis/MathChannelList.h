// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tq {

// A derived column: its values are the formula's over the log. The unit and display pattern are
// for the grid and the exports; min and max give the chart's band range (none: the data's).
struct MathChannel {
    QString name;
    QString formula;
    QString unit;
    QString pattern;
    std::optional<double> minimum;
    std::optional<double> maximum;
    bool operator==(const MathChannel &) const = default;
};

// The name a formula writes to use a math channel: its name with every run of characters other
// than letters, digits and "_" made one "_" ("Injector duty" -> "Injector_duty"). Empty when the
// name has no letter or digit, or starts with a digit.
QString mathFormulaName(const QString &name);

// Lambda = FR1 / 14.7; Injector duty = InjMS * RPM / 1200 (%); RPM rate = ddt(RPM).
QList<MathChannel> starterMathChannels();

// The file form: a JSON array of objects with the keys "name", "formula", "unit", "pattern",
// "min" and "max"; the last four may be left out. Reading checks the form only (formulas are
// checked against a log by MathChannels); a bad file changes nothing and the error says where.
[[nodiscard]] bool parseMathChannels(const QByteArray &json, QList<MathChannel> *out,
                                     QString *error);
QByteArray mathChannelsToJson(const QList<MathChannel> &channels);
[[nodiscard]] bool loadMathChannelsFile(const QString &path, QList<MathChannel> *out,
                                        QString *error);
[[nodiscard]] bool saveMathChannelsFile(const QString &path, const QList<MathChannel> &channels,
                                        QString *error);

} // namespace tq
