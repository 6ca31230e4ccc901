// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/LogTable.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tq {

// Seconds of LogTime, both ends included.
struct ExportTimeRange {
    double from = 0.0;
    double to = 0.0;
    bool operator==(const ExportTimeRange &) const = default;
};

// The rows an export writes, read where they are: the fields of a log, then derived columns
// held beside it (math channels, the markers' notes), over the log's rows or a chosen subset of
// them, with some fields written scaled. Nothing is copied but the list of rows kept and the
// few notes; the log and the derived columns must outlive the view and stay as they are while
// it is read. The writers read it as they would a table, by row (from 0) and field.
class ExportRows {
public:
    // Every row and field of the table.
    explicit ExportRows(const LogTable &table);

    // Appends a Float column of values beside the log's rows (NaN = null), in the log's row
    // order; rows past the values' end are null (a math channel whose formula no longer fits).
    void addValues(const FieldDef &field, std::span<const double> values);
    // Appends a String column that holds a text on some rows of the log (by log row, ascending)
    // and is null on the others.
    void addNotes(const FieldDef &field, std::vector<std::pair<qsizetype, QString>> notes);
    // Keeps only these rows of the log, in this order (each from 0 to the log's count - 1).
    void keepRows(std::vector<qsizetype> rows);
    // The values of a Float field of the log written times this.
    void scaleField(int field, double scale);

    const LogTable &log() const { return *m_log; }
    bool isOpen() const { return m_log->isOpen(); }
    qsizetype recordCount() const
    {
        return m_all ? m_log->recordCount() : qsizetype(m_rows.size());
    }
    int fieldCount() const { return int(m_fields.size()); }
    const QList<FieldDef> &fields() const { return m_fields; }
    const FieldDef &field(int f) const { return m_fields.at(f); }
    int fieldIndex(QStringView name) const; // case-insensitive, as the table's
    // The log's row that row `row` of the view reads.
    qsizetype logRow(qsizetype row) const { return m_all ? row : m_rows[std::size_t(row)]; }

    bool isNull(qsizetype row, int f) const
    {
        const Column &c = m_columns[std::size_t(f)];
        const qsizetype r = logRow(row);
        switch (c.source) {
        case Source::Log:
            return m_log->isNull(r, c.logField);
        case Source::Values:
            return std::size_t(r) >= c.values.size() || std::isnan(c.values[std::size_t(r)]);
        case Source::Notes:
            return note(c, r) == nullptr;
        }
        return true;
    }
    qint64 intValue(qsizetype row, int f) const;
    double floatValue(qsizetype row, int f) const
    {
        const Column &c = m_columns[std::size_t(f)];
        const qsizetype r = logRow(row);
        if (c.source == Source::Values)
            return std::size_t(r) < c.values.size() ? c.values[std::size_t(r)] : 0.0;
        if (c.source == Source::Log)
            return c.scale == 1.0 ? m_log->floatValue(r, c.logField)
                                  : m_log->floatValue(r, c.logField) * c.scale;
        return 0.0;
    }
    bool boolValue(qsizetype row, int f) const;
    QString stringValue(qsizetype row, int f) const;
    QString text(qsizetype row, int f) const;

private:
    enum class Source : quint8 { Log, Values, Notes };
    struct Column {
        Source source = Source::Log;
        int logField = -1;
        double scale = 1.0;
        std::span<const double> values;
        int notes = -1; // index into m_notes
    };
    const QString *note(const Column &c, qsizetype logRow) const;

    const LogTable *m_log;
    QList<FieldDef> m_fields;
    std::vector<Column> m_columns;
    std::vector<std::vector<std::pair<qsizetype, QString>>> m_notes;
    bool m_all = true;
    std::vector<qsizetype> m_rows;
};

} // namespace tq
