// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/ScatterPlottable.h"

#include "analysis/ChannelSource.h"

#include <algorithm>
#include <cmath>

namespace tq {

// Draws one channel against another as small squares coloured by a third. setData and setZRange
// only store what to draw. Each replot takes the axis ranges and pixel size from currentSetup,
// bins the rows for them and fills the result, so zooming and resizing need no extra call. The
// source and mask are kept as plain pointers and must stay alive while this can be drawn.
ScatterPlottable::ScatterPlottable(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis)
{
    setSelectable(QCP::stNone);
    setAntialiased(false);
}

void ScatterPlottable::setData(const ChannelSource *source, int x, int y, int z,
                               const RowMask *mask)
{
    m_source = source;
    m_x = x;
    m_y = y;
    m_z = z;
    m_mask = mask;
}

// A range that is empty or reversed becomes one unit wide, so 5 to 5 is used as 5 to 6 and values
// can still be placed on it.
void ScatterPlottable::setZRange(double low, double high)
{
    m_zLow = low;
    m_zHigh = high > low ? high : low + 1;
}

QCPColorGradient ScatterPlottable::colourGradient()
{
    // Blue through cyan, green and yellow to red, as tuners read a mixture or timing map.
    QCPColorGradient gradient;
    QMap<double, QColor> stops;
    // The hue falls from 240 to 0 degrees in five even stops: 240, 180, 120, 60 and 0 at positions
    // 0, 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i <= 4; ++i)
        stops.insert(i / 4.0, QColor::fromHsvF(float((4 - i) / 4.0 * 240.0 / 360.0), 1.0f, 0.85f));
    gradient.setColorStops(stops);
    gradient.setColorInterpolation(QCPColorGradient::ciHSV);
    gradient.setLevelCount(256);
    return gradient;
}

QColor ScatterPlottable::colourOf(double z) const
{
    // A missing value has no place on the range, so it gets a fixed dark blue.
    if (std::isnan(z))
        return QColor(0, 0, 128);
    return QColor::fromRgb(m_gradient.color(z, QCPRange(m_zLow, m_zHigh)));
}

ScatterSetup ScatterPlottable::currentSetup() const
{
    ScatterSetup setup;
    setup.x = m_x;
    setup.y = m_y;
    setup.z = m_z;
    // The base class's axis pointers become null when an axis is deleted; only the channels are
    // filled in then.
    if (!mKeyAxis || !mValueAxis)
        return setup;
    const QRect rect = mKeyAxis->axisRect()->rect();
    setup.xMin = mKeyAxis->range().lower;
    setup.xMax = mKeyAxis->range().upper;
    setup.yMin = mValueAxis->range().lower;
    setup.yMax = mValueAxis->range().upper;
    setup.width = rect.width();
    setup.height = rect.height();
    return setup;
}

void ScatterPlottable::draw(QCPPainter *painter)
{
    // A negative z does not stop the drawing; it is passed on to the binning.
    if (!m_source || m_x < 0 || m_y < 0)
        return;
    const ScatterSetup setup = currentSetup();
    if (setup.width <= 0 || setup.height <= 0)
        return;
    const ScatterBins bins = binScatter(*m_source, setup, m_mask);
    const QPoint origin = mKeyAxis->axisRect()->rect().topLeft();
    painter->setPen(Qt::NoPen);
    // Bin positions count from the corner of the axis rectangle: with an origin at 50, px 10
    // covers columns 60 and 61.
    for (const ScatterPixel &p : bins.pixels)
        painter->fillRect(QRect(origin.x() + p.px, origin.y() + p.py, 2, 2), colourOf(p.z));
}

void ScatterPlottable::drawLegendIcon(QCPPainter *painter, const QRectF &rect) const
{
    painter->fillRect(
        rect.adjusted(rect.width() / 3, rect.height() / 3, -rect.width() / 3, -rect.height() / 3),
        colourOf(m_zLow));
}

double ScatterPlottable::selectTest(const QPointF &, bool, QVariant *) const
{
    return -1; // the page picks the nearest point itself
}

QCPRange ScatterPlottable::getKeyRange(bool &foundRange, QCP::SignDomain) const
{
    foundRange = false; // the page sets the axes from the channels' ranges
    return {};
}

// With no range found, rescaling the axes leaves this plottable out.
QCPRange ScatterPlottable::getValueRange(bool &foundRange, QCP::SignDomain, const QCPRange &) const
{
    foundRange = false;
    return {};
}

} // namespace tq
