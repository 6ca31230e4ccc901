// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/CorrectionTableModel.h"

#include "analysis/TableText.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>
#include <cmath>

namespace tq {

// Turns one fuel-correction result into what a table view shows, and the view kind given at
// construction decides what a cell reads. setResult copies the result, the breakpoints and the
// optional new map inside a model reset, so attached views drop their old indexes and ask again
// for sizes, headers and cells. data and headerData then answer from those copies alone. colourOf
// scales its colours by the largest allowed change, which is kept above zero because it is a
// divisor, and the coverage colours scale by the highest hit count found here.
void CorrectionTableModel::setResult(const CorrectionResult &result, const CorrectionSetup &setup,
                                     const std::optional<FuelMap> &newMap)
{
    beginResetModel();
    m_result = result;
    m_x = setup.xAxis;
    m_y = setup.yAxis;
    m_maxChange = setup.maxChange > 0 ? setup.maxChange : 1;
    m_newMap = newMap;
    m_mostHits = 0;
    for (const CorrectionCell &c : m_result.cells)
        m_mostHits = std::max(m_mostHits, c.hits);
    endResetModel();
}

int CorrectionTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent has to answer 0; columnCount follows the same
    // rule.
    return parent.isValid() ? 0 : m_result.yCount;
}

int CorrectionTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_result.xCount;
}

QColor CorrectionTableModel::colourOf(double change) const
{
    // More fuel towards red, less towards blue, white for none: saturation grows with the size.
    const double percent = (change - 1) * 100;
    // With a maximum change of 15, a factor of 1.075 is 7.5 %, so s is 0.5 and the saturation 0.4.
    // Changes beyond the maximum clamp to 1 and look the same as the maximum.
    const double s = std::clamp(std::abs(percent) / m_maxChange, 0.0, 1.0);
    return QColor::fromHsvF(percent >= 0 ? 0.0f : 220.0f / 360.0f, float(0.1 + 0.6 * s), 1.0f);
}

QVariant CorrectionTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_result.yCount || index.column() >= m_result.xCount)
        return {};
    const int xi = index.column(), yi = index.row();
    const CorrectionCell &c = m_result.cell(xi, yi);
    // A NaN change means that no change is proposed for the cell; it has to be tested before any
    // arithmetic or colour uses the factor.
    const bool changed = !std::isnan(c.change);
    const bool none = c.confidence == Confidence::None;
    switch (role) {
    case Qt::DisplayRole:
        switch (m_view) {
        case View::Percent:
            if (c.locked)
                return tr("locked");
            // A dash marks a cell that has rows but no proposal; a blank one had no rows at all.
            if (!changed)
                return c.hits ? QStringLiteral("-") : QString();
            {
                const double percent = (c.change - 1) * 100;
                // No sign on what rounds to nothing: "-0.0" would read as less fuel.
                return std::abs(percent) < 0.05 ? QStringLiteral("0.0")
                                                : QString::asprintf("%+.1f", percent);
            }
        case View::NewMap:
            return m_newMap ? shortestNumber(m_newMap->value(xi, yi)) : QString();
        case View::Coverage:
            return c.hits ? QString::number(c.hits) : QString();
        }
        return {};
    case Qt::BackgroundRole:
        if (m_view == View::Coverage) {
            if (!c.hits)
                return {};
            // The best-filled cell gets the deepest green: 50 hits where the most is 200 give a
            // share of 0.25 and a saturation of 0.225.
            const double share = double(c.hits) / double(std::max<qsizetype>(m_mostHits, 1));
            return QBrush(QColor::fromHsvF(120.0f / 360.0f, float(0.1 + 0.5 * share), 1.0f));
        }
        if (c.locked)
            return QBrush(QColor(220, 220, 220));
        // Without a new map the new-map view has blank cells, so it leaves them uncoloured too.
        if (changed && (m_view == View::Percent || m_newMap))
            return QBrush(colourOf(c.change));
        return {};
    case Qt::ForegroundRole:
        return none && c.hits ? QVariant(QBrush(QColor(150, 150, 150))) : QVariant();
    case Qt::FontRole:
        if (m_view == View::NewMap && changed) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::ToolTipRole: {
        // The statistics rest on rows, so a cell without any stops here.
        if (!c.hits)
            return c.locked ? tr("No rows; locked") : tr("No rows");
        QString t = tr("%1 rows, weight %2\nconfidence %3\nmean f %4, median f %5, MAD %6")
                        .arg(c.hits)
                        .arg(QString::number(c.weight, 'f', 2), confidenceName(c.confidence),
                             QString::number(c.mean, 'f', 4), QString::number(c.median, 'f', 4),
                             QString::number(c.mad, 'f', 4));
        if (changed)
            t += tr("\nchange %1 %").arg(QString::asprintf("%+.2f", (c.change - 1) * 100));
        if (m_newMap)
            t += tr("\nnew value %1").arg(shortestNumber(m_newMap->value(xi, yi)));
        if (c.locked)
            t += tr("\nlocked");
        return t;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CorrectionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const std::vector<double> &axis = orientation == Qt::Horizontal ? m_x : m_y;
    if (section < 0 || std::size_t(section) >= axis.size())
        return {};
    return shortestNumber(axis[std::size_t(section)]);
}

} // namespace tq
