// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/BinnedTableModel.h"

#include "analysis/TableText.h"

#include <QBrush>
#include <QColor>

#include <cmath>

namespace tq {

// Presents a binned table to a Qt view, with a column per X cell and a row per Y cell. setTable
// stores copies of the table and its setup together with the colour limits, inside one model
// reset; text, colours, tooltips and headers are then answered from those copies, so a new result
// shows only after another setTable.
void BinnedTableModel::setTable(const BinnedTable &table, const TableSetup &setup, double low,
                                double high)
{
    beginResetModel();
    m_table = table;
    m_setup = setup;
    m_low = low;
    // colourOf divides by the span, so equal limits are widened: 5 and 5 become 5 and 6.
    m_high = high > low ? high : low + 1;
    endResetModel();
}

int BinnedTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.yCells;
}

int BinnedTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.xCells;
}

QColor BinnedTableModel::colourOf(double value) const
{
    // Blue through green to red, as tuners read a mixture or timing map.
    const double f = std::clamp((value - m_low) / (m_high - m_low), 0.0, 1.0);
    // The hue falls from 240 degrees to 0. With limits 0 and 100, a value of 25 gives f = 0.25 and
    // hue 180; values outside the limits take the end colours.
    return QColor::fromHsvF(float((1.0 - f) * 240.0 / 360.0), 0.55f, 1.0f);
}

QVariant BinnedTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.yCells || index.column() >= m_table.xCells)
        return {};
    const int xi = index.column(), yi = index.row();
    const TableCell &cell = m_table.cell(xi, yi);
    const bool shown = m_table.shown(xi, yi);
    const double value = cell.statistic(m_table.statistic);
    switch (role) {
    case Qt::DisplayRole:
        if (cell.count == 0 || std::isnan(value))
            return QString();
        return QString::number(value, 'f', m_table.statistic == TableStatistic::Count ? 0 : 2);
    case Qt::BackgroundRole:
        if (cell.count == 0 || std::isnan(value))
            return {};
        // A cell that has rows but is not shown keeps its number, in grey, so the user can still
        // see what the minimum hits held back.
        return QBrush(shown ? colourOf(value) : QColor(235, 235, 235));
    case Qt::ForegroundRole:
        return shown ? QVariant() : QVariant(QBrush(QColor(150, 150, 150)));
    case Qt::ToolTipRole:
        if (cell.count == 0)
            return tr("No rows");
        return tr("%1 rows\nmean %2\nmin %3\nmax %4")
            .arg(cell.count)
            .arg(shortestNumber(cell.mean), shortestNumber(cell.minimum),
                 shortestNumber(cell.maximum));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant BinnedTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const std::vector<double> &edges =
        orientation == Qt::Horizontal ? m_setup.xEdges : m_setup.yEdges;
    // Each header is its cell's lower edge, so the last edge labels nothing. A histogram has no Y
    // edges and its row gets an empty label.
    if (section < 0 || std::size_t(section) >= edges.size())
        return orientation == Qt::Vertical ? QVariant(QString()) : QVariant();
    return shortestNumber(edges[std::size_t(section)]);
}

} // namespace tq
