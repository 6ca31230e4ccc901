// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/ChartChannels.h"
#include "common/AirFuel.h"

#include "common/FormatPattern.h"

#include <QAbstractTableModel>
#include <QList>

namespace tq {

class LogTable;

// The grid's view of the log table: one column per shown field (every field but FR2), cells
// formatted on demand in data() with the field's display format. The model keeps its own row
// count and follows the table's signals: a wholesale change is one reset, posted rows are one
// insert per batch.
class MathChannels;

class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        int field;
        QString title;
        int width; // pixels; 0 = the view's default
    };
    // The grid's columns in their order.
    static const QList<Column> &gridColumns();

    explicit LogTableModel(const LogTable &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The table's field shown in a column, or -1.
    int fieldOfColumn(int column) const;
    // The column's width in pixels (0: the view's default).
    int columnWidth(int column) const;

    // Air/fuel shown as lambda: FR1 and FR2 divided by the stoichiometric ratio, three decimals.
    void setAirFuel(const AirFuelDisplay &display);
    // The units of the log's fields, which the column titles' tooltips give ("RPM (rpm)"); kPa,
    // degrees Celsius and AFR until set. The air/fuel display sets lambda itself.
    void setUnits(const DisplayUnits &units);
    // The math channels, shown as columns after the log's (none until set).
    void setMathChannels(const MathChannels *channels);

private:
    void resetFromTable();
    void appendRows(qsizetype first, qsizetype last);
    void compileFormats();

    const LogTable &m_table;
    QList<Column> m_columns;       // the shown columns whose fields the table has
    QList<NumberFormat> m_formats; // per column; general when the field has no format
    QList<bool> m_hasFormat;
    QList<bool> m_airFuel; // per column: an air/fuel field
    AirFuelDisplay m_airFuelDisplay;
    NumberFormat m_lambdaFormat;
    DisplayUnits m_units;
    int m_rows = 0;
    const MathChannels *m_math = nullptr;
    QList<NumberFormat> m_mathFormats; // per math channel; general when it has no pattern
    int logColumns() const { return int(m_columns.size()); }
};

} // namespace tq
