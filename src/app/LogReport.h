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
QString shortestDouble(double value);

} // namespace tq
