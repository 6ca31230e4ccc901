// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/FieldDef.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace tq {

class ThreadTeam;

// The in-memory log table. Columnar: one typed vector per field plus a null bitmap, so a
// million-row log costs little more than its raw values and the chart and writers can read a
// whole column at once.
//
// Rows are appended with insert() (a row whose fields are all null), filled with the setters,
// and announced with post(). The table keeps insertion order until sortByRecordNumber() is
// applied, which reorders the rows physically; there is no live index.
//
// Signals follow every change unless display updates are suspended
// (disableControls()/enableControls(), nestable): then one tableReset() follows the resume.
// A view keeps its own row count and updates it from these signals only.
class LogTable : public QObject {
    Q_OBJECT
public:
    // The thirteen fields of a log, in their fixed order.
    static QList<FieldDef> dataLogFields();
    enum DataLogField {
        RecordNumber, LogTime, RPM, Pressure, FR1, FR2, IgnTiming, TPS, InjMS, BatVolts, WTemp,
        ATemp, StagedInj,
    };

    explicit LogTable(QObject *parent = nullptr); // the log schema, open and empty
    explicit LogTable(QList<FieldDef> fields, QObject *parent = nullptr);

    // Schema. setFields() closes the table and replaces its fields; open() afterwards.
    const QList<FieldDef> &fields() const { return m_fields; }
    const FieldDef &field(int index) const { return m_fields.at(index); }
    int fieldCount() const { return int(m_fields.size()); }
    int fieldIndex(QStringView name) const; // case-insensitive; -1 when absent
    void setFields(QList<FieldDef> fields);
    void setDisplayFormat(int field, const QString &format);

    // Lifecycle. Closing discards the rows; opening again gives an empty table.
    bool isOpen() const { return m_open; }
    void open();
    void close();
    void empty();
    // Drops every row but keeps the memory of the columns, for a table that is filled again.
    void clearRows();

    qsizetype recordCount() const { return m_rowCount; }
    void reserve(qsizetype rows);

    // Appends a row with every field null and returns its index.
    qsizetype insert();
    // Announces rows appended since the last post (one signal for a batch).
    void post();
    // Bulk path for loaders: appends a row whose values come from `cells`, one per field in
    // field order (Double columns take f, integer and Boolean columns take i). String fields are
    // left null; set them with setString(). Announce the rows with post() as for insert().
    struct CellValue {
        double f = 0.0;
        qint64 i = 0;
        bool null = true;
    };
    qsizetype appendRow(std::span<const CellValue> cells);
    // Appends the rows of `other`, whose fields are held as this table's are (rows read aside,
    // on another thread), column by column, the columns shared out to the team when given.
    // Announce them with post().
    void appendTable(const LogTable &other, ThreadTeam *team = nullptr);

    // Exchanges fields, rows and open state with another table, so that a table built aside
    // (an import) replaces this one whole or not at all. Both announce a reset.
    void swapContents(LogTable &other);

    // Drops the last row (an insert that is not to be kept).
    void cancelLast();

    // Setters. A Float value into an Integer field is rounded to nearest, ties to even
    // (2.5 -> 2, 3.5 -> 4); values beyond the field's range saturate.
    void setNull(qsizetype row, int field);
    void setInt(qsizetype row, int field, qint64 value);
    void setFloat(qsizetype row, int field, double value);
    void setBool(qsizetype row, int field, bool value);
    void setString(qsizetype row, int field, const QString &value);

    // Getters; a null field reads as 0, false or an empty string.
    bool isNull(qsizetype row, int field) const;
    qint64 intValue(qsizetype row, int field) const;
    double floatValue(qsizetype row, int field) const; // any numeric field
    bool boolValue(qsizetype row, int field) const;
    QString stringValue(qsizetype row, int field) const; // String fields only
    // Plain text of a value: integers in decimal, floats in the general format with up to 15
    // significant digits, booleans as True/False, null as empty. Display formats are the
    // view's business (they need the pattern formatter).
    QString text(qsizetype row, int field) const;

    // Whole columns, for fast readers (chart, writers, benchmarks).
    std::span<const qint32> int32Column(int field) const;
    std::span<const qint64> int64Column(int field) const;
    std::span<const double> doubleColumn(int field) const;
    // The null bitmap of a column: bit (row % 64) of word (row / 64) is set when the row has no
    // value.
    std::span<const std::uint64_t> nullBitmap(int field) const;

    // Sort by "RecordNumber" ascending (stable; rows with equal numbers keep their order, none
    // is dropped). Does nothing when the table has no such field. The columns are reordered in
    // place: beside the table, an unsorted log needs four bytes a row (eight when its numbers
    // are spread far apart), never a copy of a column.
    void sortByRecordNumber();

    void disableControls();
    void enableControls(); // also safe when not suspended
    bool controlsDisabled() const { return m_suspend > 0; }

    // Bytes held by the rows (capacity, not size), for memory checks.
    std::size_t memoryBytes() const;

signals:
    // Fields, rows or order changed wholesale (open, close, empty, sort, load, resume).
    void tableReset();
    // Rows [first, last] were appended and posted.
    void rowsAppended(qsizetype first, qsizetype last);

private:
    struct Column {
        StorageClass storage = StorageClass::Int32;
        std::vector<qint32> i32;
        std::vector<qint64> i64;
        std::vector<double> f64;
        std::vector<std::uint8_t> b;
        // A String column keeps its texts end to end in one buffer (UTF-16) and the end of
        // each row's text: a QString per row would cost 24 bytes and a heap block (32 bytes or
        // more, whatever the length), three times what a short text needs.
        std::vector<char16_t> chars;
        std::vector<qsizetype> ends;
        std::vector<std::uint64_t> nulls; // bit set = no value
    };
    void resetColumns();
    void notifyReset();
    static void setNullBit(Column &c, qsizetype row, bool isNull);
    static QStringView textOf(const Column &c, qsizetype row);
    static void setText(Column &c, qsizetype row, QStringView text);
    double textAsFloat(qsizetype row, int field) const;

    QList<FieldDef> m_fields;
    std::vector<Column> m_columns;
    qsizetype m_rowCount = 0;
    qsizetype m_postedCount = 0;
    bool m_open = true;
    int m_suspend = 0;
};

// Inline: the writers, the chart and the analysis read every cell through these.
inline bool LogTable::isNull(qsizetype row, int field) const
{
    const Column &c = m_columns[std::size_t(field)];
    return (c.nulls[std::size_t(row / 64)] >> (row % 64)) & 1u;
}

inline double LogTable::floatValue(qsizetype row, int field) const
{
    const Column &c = m_columns[std::size_t(field)];
    const auto r = std::size_t(row);
    switch (c.storage) {
    case StorageClass::Int32: return c.i32[r];
    case StorageClass::Int64: return double(c.i64[r]);
    case StorageClass::Double: return c.f64[r];
    case StorageClass::Bool: return c.b[r];
    case StorageClass::String: break;
    }
    return textAsFloat(row, field);
}

// The general number format: up to 15 significant digits, no exponent for ordinary values.
QString formatGeneral(double value);

} // namespace tq
