// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportRows.h"

#include <algorithm>
#include <cmath>

namespace tq {

// Answers cell reads over a log and its derived columns. m_fields and m_columns run in parallel:
// the constructor makes one entry per log field, and each added column is appended to both, so one
// field number indexes either. A read of a cell maps the view's row to the log's row, then
// branches on the column's source.
ExportRows::ExportRows(const LogTable &table) : m_log(&table), m_fields(table.fields())
{
    m_columns.resize(std::size_t(table.fieldCount()));
    for (int f = 0; f < table.fieldCount(); ++f)
        m_columns[std::size_t(f)].logField = f;
}

void ExportRows::addValues(const FieldDef &field, std::span<const double> values)
{
    Column c;
    c.source = Source::Values;
    c.values = values;
    m_fields << field;
    m_columns.push_back(c);
}

void ExportRows::addNotes(const FieldDef &field, std::vector<std::pair<qsizetype, QString>> notes)
{
    Column c;
    c.source = Source::Notes;
    // Taken before the push, so it is the index the new list will get. An index stays valid when
    // m_notes grows; a pointer to an element might not.
    c.notes = int(m_notes.size());
    m_notes.push_back(std::move(notes));
    m_fields << field;
    m_columns.push_back(c);
}

void ExportRows::keepRows(std::vector<qsizetype> rows)
{
    // A separate flag lets an empty list mean no rows rather than all of them.
    m_all = false;
    m_rows = std::move(rows);
}

void ExportRows::scaleField(int field, double scale)
{
    // Replaces the factor rather than multiplying it, so repeated calls do not compound.
    m_columns[std::size_t(field)].scale = scale;
}

int ExportRows::fieldIndex(QStringView name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const QString *ExportRows::note(const Column &c, qsizetype logRow) const
{
    const auto &notes = m_notes[std::size_t(c.notes)];
    // A binary search, hence the ascending order asked of addNotes. With notes on rows 3 and 9,
    // row 5 lands on 9, which differs, so the result is null.
    const auto at = std::lower_bound(notes.begin(), notes.end(), logRow,
                                     [](const auto &n, qsizetype row) { return n.first < row; });
    return at != notes.end() && at->first == logRow ? &at->second : nullptr;
}

qint64 ExportRows::intValue(qsizetype row, int f) const
{
    const Column &c = m_columns[std::size_t(f)];
    if (c.source == Source::Log)
        return m_log->intValue(logRow(row), c.logField);
    if (c.source == Source::Values)
        return qint64(floatValue(row, f));
    return 0;
}

bool ExportRows::boolValue(qsizetype row, int f) const
{
    const Column &c = m_columns[std::size_t(f)];
    if (c.source == Source::Log)
        return m_log->boolValue(logRow(row), c.logField);
    return false;
}

QString ExportRows::stringValue(qsizetype row, int f) const
{
    const Column &c = m_columns[std::size_t(f)];
    // The log's own string does not include the factor, so a scaled field is formatted by text().
    if (c.source == Source::Log && c.scale == 1.0)
        return m_log->stringValue(logRow(row), c.logField);
    return text(row, f);
}

QString ExportRows::text(qsizetype row, int f) const
{
    const Column &c = m_columns[std::size_t(f)];
    const qsizetype r = logRow(row);
    switch (c.source) {
    case Source::Log:
        // The null test keeps a null cell from being formatted as a scaled number.
        if (c.scale == 1.0 || m_log->isNull(r, c.logField))
            return m_log->text(r, c.logField);
        return formatGeneral(floatValue(row, f));
    case Source::Values:
        return isNull(row, f) ? QString() : formatGeneral(floatValue(row, f));
    case Source::Notes: {
        const QString *n = note(c, r);
        return n ? *n : QString();
    }
    }
    return QString();
}

} // namespace tq
