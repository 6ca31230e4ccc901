// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/FuelCorrection.h"

#include <QAbstractTableModel>

#include <optional>

namespace tq {

// One view of a fuel correction for a QTableView: the proposed change in percent, the new map,
// or the hits per cell. Columns are the X breakpoints, rows the Y breakpoints, in the map's
// order. The percent view is coloured on a diverging scale (more fuel warm, less fuel cool, no
// change neutral, too little data dim); every view's tooltip says what a cell stands on.
class CorrectionTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class View { Percent, NewMap, Coverage };
    explicit CorrectionTableModel(View view, QObject *parent = nullptr)
        : QAbstractTableModel(parent), m_view(view)
    {
    }

    // The result, its setup, and the new map when a current map is given.
    void setResult(const CorrectionResult &result, const CorrectionSetup &setup,
                   const std::optional<FuelMap> &newMap);
    View view() const { return m_view; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The colour of a change factor on the percent view.
    QColor colourOf(double change) const;

private:
    View m_view;
    CorrectionResult m_result;
    std::vector<double> m_x, m_y;
    double m_maxChange = 15;
    qsizetype m_mostHits = 0;
    std::optional<FuelMap> m_newMap;
};

} // namespace tq
