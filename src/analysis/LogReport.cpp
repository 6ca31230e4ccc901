// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/LogReport.h"

#include "store/LogTable.h"
#include "store/ThreadTeam.h"
#include "store/WorkerThreads.h"

#include <QJsonArray>
#include <QTextStream>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <type_traits>

namespace tq {

// Condenses a log table into statistics per field, and writes either that summary or the raw rows
// as text. The summary is built once, with the columns shared out to threads, and the JSON and
// readable forms are both made from it without going back to the table. The row dump reads the
// table directly. Both text forms write their doubles through the one number formatter here, so a
// value looks the same in each.
QString shortestDouble(double value)
{
    // Both forms fit: the longest shortest form, such as -2.2250738585072014e-308, takes 24
    // characters.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    // The shortest form may be an exponent form ("1e+06") where plain digits read better.
    const double magnitude = std::fabs(value);
    // Zero and NaN fail this test and keep the first form, which for zero is already a plain "0".
    if (magnitude >= 1e-4 && magnitude < 1e16)
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return QString::fromLatin1(buf, res.ptr - buf);
}

namespace {

// One pass over a column. fs.values is both the count and the mark of the first value, so it must
// be 0 on entry: the first non-null value then sets both extremes, whatever its sign.
template <typename T>
void summarizeColumn(std::span<const T> values, std::span<const std::uint64_t> nulls,
                     FieldSummary &fs)
{
    constexpr bool integer = std::is_integral_v<T>;
    double sum = 0;
    for (std::size_t r = 0; r < values.size(); ++r) {
        // One bit per row, 64 rows to a word: row 70 is bit 6 of word 1. A set bit means null.
        if ((nulls[r / 64] >> (r % 64)) & 1u)
            continue;
        const T value = values[r];
        // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 would come out
        // as 9007199254740992. The integer extremes are therefore compared and kept apart from the
        // double ones.
        if constexpr (integer) {
            if (fs.values == 0 || value < fs.intMin)
                fs.intMin = value;
            if (fs.values == 0 || value > fs.intMax)
                fs.intMax = value;
        }
        const double v = double(value);
        if (fs.values == 0 || v < fs.min)
            fs.min = v;
        if (fs.values == 0 || v > fs.max)
            fs.max = v;
        sum += v;
        ++fs.values;
    }
    fs.mean = fs.values > 0 ? sum / double(fs.values) : 0.0;
}

} // namespace

LogSummary summarize(const LogTable &table)
{
    LogSummary s;
    s.rows = table.recordCount();
    // Sized before the threads start: each task writes only to its own element, so the vector must
    // not grow meanwhile and no lock is needed.
    s.fields.resize(std::size_t(table.fieldCount()));
    // Each column is summed in its own order on one thread (the sums, so the means, are those
    // of a walk in row order); the columns are shared out to threads.
    const auto summarizeField = [&](std::size_t index) {
        const int f = int(index);
        const FieldDef &def = table.field(f);
        FieldSummary &fs = s.fields[index];
        fs.name = def.name;
        fs.type = fieldTypeName(def.type);
        const StorageClass sc = def.storage();
        fs.numeric =
            sc == StorageClass::Int32 || sc == StorageClass::Int64 || sc == StorageClass::Double;
        fs.integer = sc == StorageClass::Int32 || sc == StorageClass::Int64;
        if (fs.numeric) {
            // Straight over the column and its null bits: a 10-million-row log is summed in
            // a few passes of memory, not in tens of millions of calls.
            switch (sc) {
            case StorageClass::Int32:
                summarizeColumn(table.int32Column(f), table.nullBitmap(f), fs);
                break;
            case StorageClass::Int64:
                summarizeColumn(table.int64Column(f), table.nullBitmap(f), fs);
                break;
            default:
                summarizeColumn(table.doubleColumn(f), table.nullBitmap(f), fs);
                break;
            }
        } else {
            // Other storage has no extremes or mean; only its non-null rows are counted.
            for (qsizetype r = 0; r < s.rows; ++r)
                fs.values += table.isNull(r, f) ? 0 : 1;
        }
    };
    constexpr qsizetype kParallelRows = 65536;
    // A short log stays on one thread; a longer one gets no more threads than it has fields, as a
    // field is the smallest piece of work.
    const auto threads =
        s.rows < kParallelRows ? 1u : unsigned(std::min(workerThreads(), table.fieldCount()));
    ThreadTeam team(threads);
    team.run(s.fields.size(), summarizeField);
    const int time = table.fieldIndex(u"LogTime");
    // The row test keeps an empty table from being read at row -1.
    if (time >= 0 && s.rows > 0)
        s.durationSeconds = table.floatValue(s.rows - 1, time) - table.floatValue(0, time);
    return s;
}

QJsonObject toJson(const LogSummary &s)
{
    QJsonArray fields;
    for (const FieldSummary &f : s.fields) {
        QJsonObject o{{"name", f.name}, {"type", f.type}, {"values", qint64(f.values)}};
        // A field without values leaves these keys out, so that the default 0 is not taken for a
        // measured extreme.
        if (f.numeric && f.values > 0) {
            o["min"] = f.integer ? QJsonValue(f.intMin) : QJsonValue(f.min);
            o["max"] = f.integer ? QJsonValue(f.intMax) : QJsonValue(f.max);
            o["mean"] = f.mean;
        }
        fields.append(o);
    }
    return QJsonObject{
        {"rows", qint64(s.rows)}, {"durationSeconds", s.durationSeconds}, {"fields", fields}};
}

QString describe(const LogSummary &s)
{
    QString out;
    QTextStream ts(&out);
    ts << "rows: " << s.rows << "\n";
    ts << "duration: " << shortestDouble(s.durationSeconds) << " s\n";
    ts << "fields:\n";
    for (const FieldSummary &f : s.fields) {
        // A field width stays in force until it is changed, so it is set back to 0 before the
        // statistics, which would otherwise be padded too.
        ts << "  " << qSetFieldWidth(14) << Qt::left << f.name << qSetFieldWidth(9) << f.type
           << qSetFieldWidth(0);
        if (f.numeric && f.values > 0 && f.integer)
            ts << " min " << f.intMin << "  max " << f.intMax << "  mean "
               << shortestDouble(f.mean);
        else if (f.numeric && f.values > 0)
            ts << " min " << shortestDouble(f.min) << "  max " << shortestDouble(f.max) << "  mean "
               << shortestDouble(f.mean);
        else if (f.values == 0)
            ts << " no values";
        ts << "\n";
    }
    return out;
}

void dumpLog(const LogTable &table, QTextStream &out)
{
    const int n = table.fieldCount();
    for (int f = 0; f < n; ++f)
        out << (f ? "\t" : "") << table.field(f).name;
    out << "\n";
    for (qsizetype r = 0; r < table.recordCount(); ++r) {
        for (int f = 0; f < n; ++f) {
            if (f)
                out << '\t';
            // The tab is already written, so a null leaves an empty cell and the later columns
            // keep their places.
            if (table.isNull(r, f))
                continue;
            if (table.field(f).storage() == StorageClass::Double)
                out << shortestDouble(table.floatValue(r, f));
            else
                out << table.text(r, f);
        }
        out << '\n';
    }
}

} // namespace tq
