// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DerivedLog.h"

#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "store/LogNotes.h"
#include "store/LogTable.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tq {

namespace {
// A row's cells of the table's own fields, its strings aside (they are set on the copy).
void readCells(const LogTable &log, qsizetype row, std::vector<LogTable::CellValue> &cells)
{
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

void copyStrings(const LogTable &log, qsizetype row, LogTable &out, qsizetype copy)
{
    for (int f = 0; f < log.fieldCount(); ++f)
        if (log.field(f).storage() == StorageClass::String && !log.isNull(row, f))
            out.setString(copy, f, log.stringValue(row, f));
}
} // namespace

void derivedLog(const LogTable &log, const MathChannels &m, const RowMask *maskOrNull,
                LogTable &out)
{
    const RowMask all;
    const RowMask &mask = maskOrNull ? *maskOrNull : all;
    QList<FieldDef> fields = log.fields();
    for (const MathChannel &c : m.definitions()) {
        FieldDef f;
        f.name = c.name;
        f.type = FieldType::Float;
        f.displayFormat = c.pattern;
        f.readOnly = true;
        f.kind = FieldKind::Calculated;
        fields << f;
    }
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
    FieldDef marker;
    marker.name = QStringLiteral("Marker");
    marker.type = FieldType::String;
    marker.size = 255;
    fields << marker;
    // The rows as they are, with one more field: a copy through the cell values.
    LogTable out(fields);
    out.open();
    const int count = table.fieldCount();
    std::vector<LogTable::CellValue> cells(static_cast<std::size_t>(fields.size()));
    std::vector<QString> notes(static_cast<std::size_t>(table.recordCount()));
    for (const LogMarker &m : markers) {
        // The row nearest the marker's time (rows in time order, as a log is).
        qsizetype best = 0;
        double distance = std::numeric_limits<double>::infinity();
        for (qsizetype row = 0; row < table.recordCount(); ++row) {
            if (table.isNull(row, time))
                continue;
            const double d = std::abs(table.floatValue(row, time) - m.time);
            if (d < distance) {
                distance = d;
                best = row;
            }
        }
        QString &note = notes[std::size_t(best)];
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
