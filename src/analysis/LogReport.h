// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

#include <limits>
#include <vector>

class QTextStream;

namespace tq {

class LogTable;

struct FieldSummary {
    QString name;
    QString type;
    bool numeric = false;
    qsizetype values = 0; // non-null values
    double min = 0, max = 0, mean = 0;
    bool integer = false;           // an integer field: its extremes are kept exactly
    qint64 intMin = 0, intMax = 0;
};

struct LogSummary {
    qsizetype rows = 0;
    double durationSeconds = 0; // last LogTime minus first, 0 without a LogTime field
    std::vector<FieldSummary> fields;
};

LogSummary summarize(const LogTable &table);
QJsonObject toJson(const LogSummary &summary);
// A short human-readable description.
QString describe(const LogSummary &summary);

// Rows as tab-separated text: a header line of field names, then one line per row; nulls
// empty, integers in decimal, floats in their shortest round-trip form.
void dumpLog(const LogTable &table, QTextStream &out);
// The shortest text that reads back as the same double; plain decimals from 1e-4 up to 1e16,
// exponent form beyond.
QString shortestDouble(double value);

} // namespace tq
