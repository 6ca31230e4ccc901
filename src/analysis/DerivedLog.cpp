// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DerivedLog.h"

#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "export/ExportRows.h"
#include "export/ExportSettings.h"
#include "store/LogNotes.h"
#include "store/LogTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace tq {

namespace {
// A math channel as an exported field: Float, in its own pattern, calculated.
FieldDef mathField(const MathChannel &c)
{
    FieldDef f;
    f.name = c.name;
    f.type = FieldType::Float;
    f.displayFormat = c.pattern;
    f.readOnly = true;
    f.kind = FieldKind::Calculated;
    return f;
}

// The markers' notes as an exported field.
FieldDef markerField()
{
    FieldDef marker;
    marker.name = QStringLiteral("Marker");
    marker.type = FieldType::String;
    marker.size = 255;
    return marker;
}

// A row's cells of the table's own fields, its strings aside (they are set on the copy).
void readCells(const LogTable &log, qsizetype row, std::vector<LogTable::CellValue> &cells)
{
    // Sets the null flag for every field, strings included, and puts the value in c.f or c.i by
    // storage. Cells beyond the log's own fields are left alone, so the caller has to fill those
    // for each row, as the vector is reused.
    for (int f = 0; f < log.fieldCount(); ++f) {
        LogTable::CellValue &c = cells[std::size_t(f)];
        c.null = log.isNull(row, f);
        const StorageClass storage = log.field(f).storage();
        if (storage == StorageClass::Double)
            c.f = log.floatValue(row, f);
        else if (storage == StorageClass::Bool)
            c.i = log.boolValue(row, f) ? 1 : 0;
        else if (storage != StorageClass::String)
            c.i = log.intValue(row, f);
    }
}

// Works on a row that is already appended: row counts in the source, copy in the output, and the
// two differ once a mask has dropped rows.
void copyStrings(const LogTable &log, qsizetype row, LogTable &out, qsizetype copy)
{
    for (int f = 0; f < log.fieldCount(); ++f)
        if (log.field(f).storage() == StorageClass::String && !log.isNull(row, f))
            out.setString(copy, f, log.stringValue(row, f));
}
} // namespace

namespace {

// The row whose LogTime is nearest each time (the first of equally near ones; row 0 when no
// row has a time). A log's times ascend, so each is found by halving; times out of order, nulls
// or times that are not finite are searched row by row.
class NearestRows {
public:
    NearestRows(const LogTable &log, int time) : m_log(log), m_time(time)
    {
        double last = -std::numeric_limits<double>::infinity();
        for (qsizetype row = 0; row < log.recordCount() && m_ordered; ++row) {
            const double v = log.isNull(row, time) ? kNull : log.floatValue(row, time);
            m_ordered = std::isfinite(v) && v >= last;
            last = v;
        }
    }

    qsizetype operator()(double t) const
    {
        if (m_ordered && std::isfinite(t))
            return byHalving(t);
        qsizetype best = 0;
        double distance = std::numeric_limits<double>::infinity();
        for (qsizetype row = 0; row < m_log.recordCount(); ++row) {
            if (m_log.isNull(row, m_time))
                continue;
            const double d = std::abs(m_log.floatValue(row, m_time) - t);
            if (d < distance) {
                distance = d;
                best = row;
            }
        }
        return best;
    }

private:
    static constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
    double at(qsizetype row) const { return m_log.floatValue(row, m_time); }
    // The first row whose time is not below t.
    qsizetype firstNotBelow(double t) const
    {
        qsizetype lo = 0, hi = m_log.recordCount();
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (at(mid) < t)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    qsizetype byHalving(double t) const
    {
        const qsizetype rows = m_log.recordCount();
        if (rows == 0)
            return 0;
        const qsizetype after = firstNotBelow(t);
        if (after == 0)
            return 0;
        // The first row of the time just below t: rows of one time are equally near.
        const qsizetype before = firstNotBelow(at(after - 1));
        if (after == rows)
            return before;
        return std::abs(at(before) - t) <= std::abs(at(after) - t) ? before : after;
    }

    const LogTable &m_log;
    int m_time;
    bool m_ordered = true;
};

} // namespace

bool rowsToExport(const LogTable &log, const ExportScope &scope, const ExportSettings &settings,
                  ExportRows &out, QString *error)
{
    out = ExportRows(log);
    if (scope.math) {
        for (int i = 0; i < scope.math->mathCount(); ++i) {
            const MathChannel &c = scope.math->definitions().at(i);
            out.addValues(mathField(c), scope.math->column(i));
        }
    }
    const int time = log.fieldIndex(QStringLiteral("LogTime"));
    if (!scope.markers.isEmpty() && time >= 0 && log.recordCount() > 0) {
        const NearestRows nearest(log, time);
        std::map<qsizetype, QString> notes;
        for (const LogMarker &m : scope.markers) {
            QString &note = notes[nearest(m.time)];
            note = note.isEmpty() ? m.note : note + QStringLiteral("; ") + m.note;
        }
        std::vector<std::pair<qsizetype, QString>> noted;
        for (auto &[row, note] : notes) {
            if (!note.isEmpty()) // an empty note leaves its row's cell null
                noted.emplace_back(row, std::move(note));
        }
        out.addNotes(markerField(), std::move(noted));
    }
    return narrowRows(out, settings, scope.mask ? &scope.mask->pass : nullptr, error);
}

void derivedLog(const LogTable &log, const MathChannels &m, const RowMask *maskOrNull,
                LogTable &out)
{
    const RowMask all;
    const RowMask &mask = maskOrNull ? *maskOrNull : all;
    QList<FieldDef> fields = log.fields();
    for (const MathChannel &c : m.definitions())
        fields << mathField(c);
    out.setFields(fields);
    out.open();
    const int logFields = log.fieldCount();
    std::vector<LogTable::CellValue> cells(static_cast<std::size_t>(fields.size()));
    out.disableControls();
    for (qsizetype row = 0; row < log.recordCount(); ++row) {
        if (!mask.passes(row))
            continue;
        readCells(log, row, cells);
        for (int i = 0; i < m.mathCount(); ++i) {
            LogTable::CellValue &c = cells[std::size_t(logFields + i)];
            c.f = m.mathValue(row, i);
            c.null = isNullValue(c.f);
        }
        copyStrings(log, row, out, out.appendRow(cells));
    }
    out.post();
    out.enableControls();
}

void appendMarkerColumn(LogTable &table, const QList<LogMarker> &markers)
{
    const int time = table.fieldIndex(QStringLiteral("LogTime"));
    if (markers.isEmpty() || time < 0 || table.recordCount() == 0)
        return;
    QList<FieldDef> fields = table.fields();
    fields << markerField();
    // The rows as they are, with one more field: a copy through the cell values.
    LogTable out(fields);
    out.open();
    const int count = table.fieldCount();
    std::vector<LogTable::CellValue> cells(static_cast<std::size_t>(fields.size()));
    std::vector<QString> notes(static_cast<std::size_t>(table.recordCount()));
    const NearestRows nearest(table, time);
    for (const LogMarker &m : markers) {
        QString &note = notes[std::size_t(nearest(m.time))];
        note = note.isEmpty() ? m.note : note + QStringLiteral("; ") + m.note;
    }
    out.disableControls();
    for (qsizetype row = 0; row < table.recordCount(); ++row) {
        readCells(table, row, cells);
        cells[std::size_t(count)].null = true;
        const qsizetype copy = out.appendRow(cells);
        copyStrings(table, row, out, copy);
        if (!notes[std::size_t(row)].isEmpty())
            out.setString(copy, count, notes[std::size_t(row)]);
    }
    out.post();
    out.enableControls();
    table.swapContents(out);
}

} // namespace tq
