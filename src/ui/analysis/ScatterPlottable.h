// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/RowFilter.h"
#include "analysis/ScatterBins.h"

#include <qcustomplot.h>

#include <functional>

namespace tq {

class ChannelSource;

// X against Y of a log, each point coloured by Z: the rows are binned per pixel of the axis
// rect at every drawing (binScatter), so a million rows draw as at most one mark per pixel.
class ScatterPlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    ScatterPlottable(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // What to draw; the source and mask must outlive the next drawing (null: nothing).
    void setData(const ChannelSource *source, int x, int y, int z, const RowMask *mask);
    // The Z range the colours run over, blue to red.
    void setZRange(double low, double high);
    QColor colourOf(double z) const;
    // The colours of the points from the low to the high end of the Z range, for the legend.
    static QCPColorGradient colourGradient();
    // The setup of the last drawing (the axes' ranges at the axis rect's size in pixels).
    ScatterSetup currentSetup() const;

    double selectTest(const QPointF &pos, bool onlySelectable,
                      QVariant *details = nullptr) const override;
    QCPRange getKeyRange(bool &foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange &inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter *painter) override;
    void drawLegendIcon(QCPPainter *painter, const QRectF &rect) const override;

private:
    const ChannelSource *m_source = nullptr;
    const RowMask *m_mask = nullptr;
    int m_x = -1, m_y = -1, m_z = -1;
    double m_zLow = 0, m_zHigh = 1;
    mutable QCPColorGradient m_gradient = colourGradient(); // color() fills its cache
};

} // namespace tq
