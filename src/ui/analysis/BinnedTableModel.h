// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/BinnedTable.h"

#include <QAbstractTableModel>

namespace tq {

// A computed RPM x load table (or histogram) for a QTableView: one column per X cell, one row
// per Y cell, headed by the cells' lower edges. A cell shows its statistic, coloured on the Z
// range; cells under the minimum hits are dim, and the tooltip gives count, mean, min and max.
class BinnedTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The table to show, with its setup and the range its colours run over.
    void setTable(const BinnedTable &table, const TableSetup &setup, double low, double high);
    const BinnedTable &table() const { return m_table; }
    const TableSetup &setup() const { return m_setup; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The colour of a value on the table's range (blue low, red high).
    QColor colourOf(double value) const;

private:
    BinnedTable m_table;
    TableSetup m_setup;
    double m_low = 0, m_high = 1;
};

} // namespace tq
