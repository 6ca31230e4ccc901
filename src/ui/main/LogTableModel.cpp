// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/LogTableModel.h"

#include "analysis/MathChannels.h"
#include "analysis/TableText.h"

#include "store/LogTable.h"

#include <limits>

#include <cmath>

namespace tq {

// Serves a log table and optional math channels to a Qt view, formatting a cell's text only when
// data() is asked for it. Columns come in two runs, first the log fields the table has, then the
// math channels, and logColumns() is the border at which data() and headerData() split.
// compileFormats() fills the lists they index by column, so it runs inside the reset of
// resetFromTable(), the common path for a changed table, air/fuel display or set of channels.
// Appended rows and recomputed math values take the cheaper insert and dataChanged signals.
const QList<LogTableModel::Column> &LogTableModel::gridColumns()
{
    static const QList<Column> columns{
        {LogTable::RecordNumber, QStringLiteral("Reading"), 53},
        {LogTable::LogTime, QStringLiteral("Time Stamp"), 60},
        {LogTable::RPM, QStringLiteral("RPM"), 52},
        {LogTable::Pressure, QStringLiteral("Pressure"), 56},
        {LogTable::FR1, QStringLiteral("A/F 1"), 38},
        {LogTable::IgnTiming, QStringLiteral("Ign Timing"), 53},
        {LogTable::TPS, QStringLiteral("TPS"), 41},
        {LogTable::InjMS, QStringLiteral("Injector mS"), 57},
        {LogTable::BatVolts, QStringLiteral("Bat Volts"), 49},
        {LogTable::WTemp, QStringLiteral("Eng Temp"), 55},
        {LogTable::ATemp, QStringLiteral("Air Temp"), 53},
        {LogTable::StagedInj, QStringLiteral("Staged Inj"), 0},
    };
    return columns;
}

LogTableModel::LogTableModel(const LogTable &table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    connect(&table, &LogTable::tableReset, this, &LogTableModel::resetFromTable);
    connect(&table, &LogTable::rowsAppended, this, &LogTableModel::appendRows);
    resetFromTable();
}

void LogTableModel::compileFormats()
{
    // A log file may carry other fields than a download; columns follow the fields by name.
    static const QList<FieldDef> logFields = LogTable::dataLogFields();
    // These four lists share one index, the log column, so a pass of the loop must append to all
    // of them or to none.
    m_columns.clear();
    m_formats.clear();
    m_hasFormat.clear();
    m_airFuel.clear();
    m_lambdaFormat = NumberFormat(QStringLiteral("0.000"), QLocale());
    for (const Column &c : gridColumns()) {
        // c.field indexes the data log's own field list, and the name found there gives the index
        // in this table, which can differ. A missing field closes the gap: without Pressure, A/F 1
        // moves from column 4 to column 3.
        const int field = m_table.fieldIndex(logFields.at(c.field).name);
        if (field < 0)
            continue;
        const bool airFuel = c.field == LogTable::FR1 || c.field == LogTable::FR2;
        m_airFuel.append(airFuel);
        QString title = c.title;
        if (airFuel && m_airFuelDisplay.lambda)
            title.replace(QStringLiteral("A/F"), QStringLiteral("Lambda"));
        m_columns.append({field, title, c.width});
        const QString &pattern = m_table.field(field).displayFormat;
        m_hasFormat.append(!pattern.isEmpty());
        m_formats.append(pattern.isEmpty() ? NumberFormat() : NumberFormat(pattern, QLocale()));
    }
    m_mathFormats.clear();
    if (m_math) {
        // Indexed by math channel from 0, not by grid column.
        for (const MathChannel &c : m_math->definitions())
            m_mathFormats.append(NumberFormat(
                c.pattern.isEmpty() ? kDefaultDisplayPattern : QStringView(c.pattern), QLocale()));
    }
}

void LogTableModel::setAirFuel(const AirFuelDisplay &display)
{
    // A needless reset would cost the view its selection. A real change needs one because
    // compileFormats() also writes the "Lambda 1" or "A/F 1" title.
    if (display == m_airFuelDisplay)
        return;
    m_airFuelDisplay = display;
    resetFromTable();
}

void LogTableModel::setUnits(const DisplayUnits &units)
{
    m_units = units;
    // Units show only in header tooltips, so no cell changes; with no columns the last section
    // would be -1.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void LogTableModel::resetFromTable()
{
    beginResetModel();
    compileFormats();
    // Qt counts rows in int, so a longer table is cut at the largest int; a closed one has no
    // rows.
    m_rows = int(qMin<qsizetype>(m_table.isOpen() ? m_table.recordCount() : 0,
                                 std::numeric_limits<int>::max()));
    endResetModel();
}

void LogTableModel::appendRows(qsizetype first, qsizetype last)
{
    // Only a batch that continues the model's rows can be an insert. With m_rows at 100, rows 100
    // to 149 are inserted and m_rows becomes 150, while a batch starting at 120 would leave a gap
    // and forces a reset.
    if (first != m_rows || last < first) {
        resetFromTable();
        return;
    }
    beginInsertRows({}, int(first), int(last));
    m_rows = int(last + 1);
    endInsertRows();
}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int LogTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_columns.size()) + (m_math ? m_math->mathCount() : 0);
}

void LogTableModel::setMathChannels(const MathChannels *channels)
{
    // Drops every connection from the old channels to this model, the lambdas included, since
    // those have the model as their context object.
    if (m_math)
        disconnect(m_math, nullptr, this, nullptr);
    m_math = channels;
    if (m_math) {
        connect(m_math, &MathChannels::definitionsChanged, this, &LogTableModel::resetFromTable);
        // The values changed but not the columns, so a repaint is enough. Without rows or math
        // columns the corner indexes would be invalid.
        connect(m_math, &MathChannels::valuesReset, this, [this] {
            if (m_rows > 0 && columnCount() > logColumns())
                emit dataChanged(index(0, logColumns()), index(m_rows - 1, columnCount() - 1));
        });
        // The computed range may run past the rows the model has announced, so it is clipped: with
        // m_rows at 120, rows 100 to 149 repaint 100 to 119.
        connect(m_math, &MathChannels::rowsComputed, this, [this](qsizetype first, qsizetype last) {
            if (first < m_rows && columnCount() > logColumns())
                emit dataChanged(
                    index(int(first), logColumns()),
                    index(int(std::min<qsizetype>(last, m_rows - 1)), columnCount() - 1));
        });
    }
    resetFromTable();
}

int LogTableModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).field : -1;
}

int LogTableModel::columnWidth(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).width : 0;
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const
{
    // Also rejects indexes of another model or outside the current counts, so the column lookups
    // below stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (index.column() >= logColumns()) { // a math channel
        const int i = index.column() - logColumns();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignRight);
        // A channel's values can be fewer than the table's rows; such a cell is blank until
        // rowsComputed repaints it.
        if (role != Qt::DisplayRole || !m_math || i >= m_math->mathCount() ||
            qsizetype(index.row()) >= qsizetype(m_math->column(i).size()))
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        const double v = m_math->mathValue(index.row(), i);
        // NaN stands for a row without a result and shows as a blank cell.
        if (std::isnan(v))
            return QString();
        return i < m_mathFormats.size() ? m_mathFormats.at(i).format(v) : shortestNumber(v);
    }
    const int field = m_columns.at(index.column()).field;
    const qsizetype row = index.row();
    switch (role) {
    case Qt::DisplayRole: {
        if (row >= m_table.recordCount() || m_table.isNull(row, field))
            return QString();
        // Lambda replaces the field's own format, but only for values stored as Double; others go
        // on to the ordinary formatting below.
        if (m_airFuelDisplay.lambda && m_airFuel.at(index.column()) &&
            m_table.field(field).storage() == StorageClass::Double)
            return m_lambdaFormat.format(m_table.floatValue(row, field) * m_airFuelDisplay.scale());
        if (!m_hasFormat.at(index.column()))
            return m_table.text(row, field);
        const FieldDef &def = m_table.field(field);
        const NumberFormat &format = m_formats.at(index.column());
        if (def.storage() == StorageClass::Double)
            return format.format(m_table.floatValue(row, field));
        if (def.storage() == StorageClass::Int32 || def.storage() == StorageClass::Int64)
            return format.formatInteger(m_table.intValue(row, field));
        // Other storage holds no number, so a display pattern on such a field has no effect.
        return m_table.text(row, field);
    }
    case Qt::TextAlignmentRole: {
        const StorageClass s = m_table.field(field).storage();
        const bool number =
            s == StorageClass::Double || s == StorageClass::Int32 || s == StorageClass::Int64;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal) {
        // The title as the grid shows it, with the unit of its values beside it.
        const QString title = headerData(section, orientation, Qt::DisplayRole).toString();
        if (section < 0 || section >= logColumns())
            return title.isEmpty() ? QVariant() : QVariant(title); // a math channel's has it
        // A copy, so that the tooltip's lambda setting follows the air/fuel display whatever
        // setUnits() was given.
        DisplayUnits units = m_units;
        units.lambda = m_airFuelDisplay.lambda;
        const int field = m_columns.at(section).field;
        return withUnit(title, fieldUnit(QStringView(m_table.field(field).name), units));
    }
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        // A channel named Boost with the unit kPa is titled "Boost (kPa)".
        if (section >= logColumns() && m_math && section - logColumns() < m_math->mathCount()) {
            const MathChannel &c = m_math->definitions().at(section - logColumns());
            return c.unit.isEmpty() ? c.name : QStringLiteral("%1 (%2)").arg(c.name, c.unit);
        }
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section).title)
                                                          : QVariant();
    }
    return QVariant(); // the row indicator carries no number
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace tq
