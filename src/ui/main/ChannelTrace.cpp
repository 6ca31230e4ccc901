// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/ChannelTrace.h"

#include "store/LogTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tq {

namespace {

// Keeps far-off values (a corrupt row, an infinity) at a distance the painter still handles.
double clampPixel(double px, int low, int high)
{
    // Leaves 10000 pixels on both sides of the clip area: with low 0 and high 400 the result lies
    // in -10000 to 10400, so an off-screen point keeps its direction.
    const double margin = 10000.0;
    // NaN is caught first because std::clamp would pass it through, and the later cast of a pixel
    // to qint64 has no defined result for NaN.
    if (std::isnan(px))
        return low;
    return std::clamp(px, low - margin, high + margin);
}

} // namespace

ChannelTrace::ChannelTrace(QCPAxis *keyAxis, QCPAxis *valueAxis, ChartData &data)
    : QCPAbstractPlottable(keyAxis, valueAxis), m_data(data)
{
    setSelectable(QCP::stNone);
    setAntialiased(false);
}

// A column source takes precedence over the field. The column is made anew at each call, so the
// loops below fetch it once and keep it.
ChannelColumn ChannelTrace::column() const
{
    return m_source ? m_source() : ChannelColumn(m_data.table(), m_field);
}

bool ChannelTrace::runOf(const ChannelColumn &column, qsizetype first, qsizetype last,
                         ChannelColumn::Run *run) const
{
    // A math channel bypasses the block cache, since its values can change without changes()
    // moving.
    if (m_source || m_field < 0)
        return column.runOf(first, last, run);
    // The cached blocks hold for one field, one rebuild of the index and one number of whole
    // blocks. The column size is rounded down to a multiple of kBlock, so a partial last block is
    // no reason to rebuild. changes() is current here because lines() calls index() first.
    if (m_blocksField != m_field || m_blocksChanges != m_data.changes() ||
        m_blocks.rows() != column.size() / RunBlocks::kBlock * RunBlocks::kBlock) {
        m_blocks = RunBlocks(column);
        m_blocksField = m_field;
        m_blocksChanges = m_data.changes();
    }
    return m_blocks.runOf(column, first, last, run);
}

QList<QPolygonF> ChannelTrace::lines() const
{
    QList<QPolygonF> out;
    QCPAxis *keyAx = mKeyAxis.data();
    QCPAxis *valueAx = mValueAxis.data();
    const TimeIndex &idx = index();
    if (!keyAx || !valueAx || idx.isEmpty() || !hasColumn())
        return out;
    const ChannelColumn col = column();
    // The visible range in the log's own time.
    const QCPRange view = keyAx->range();
    // With an offset of 2 s, a view of 10 to 20 s reads the log from 8 to 18 s. All searches below
    // use these shifted times.
    const QCPRange range(view.lower - m_offset, view.upper - m_offset);
    const QRect clip = valueAx->axisRect()->rect();

    // One row either side of the visible range, so the line runs on to the edges.
    qsizetype begin = idx.lowerBound(range.lower);
    if (begin > 0)
        --begin;
    // The end is exclusive. With rows at 0, 1, ... 9 s and a range of 2.5 to 5.5 s, begin goes
    // from 3 to 2 and end is 6 + 1 = 7, so rows 2 to 6 are drawn.
    qsizetype end = std::min(idx.size(), idx.lowerBound(range.upper) + 1);
    if (begin >= end)
        return out;

    const double x0 = keyAx->coordToPixel(view.lower);
    const double x1 = keyAx->coordToPixel(view.upper);
    // One linear factor replaces an axis call per row. It is 0 for an empty range, which the
    // branch below must catch because the reduction divides by it.
    const double pixelsPerKey = range.size() > 0 ? (x1 - x0) / range.size() : 0.0;
    const double columns = std::abs(x1 - x0);
    const double scale = m_scale;
    auto yPixel = [&](double v) {
        return clampPixel(valueAx->coordToPixel(v * scale), clip.top(), clip.bottom());
    };
    auto xPixel = [&](double t) {
        return clampPixel(x0 + (t - range.lower) * pixelsPerKey, clip.left(), clip.right());
    };

    QPolygonF line;
    // Closes the current polyline. A lone value between two nulls gives one point and is dropped,
    // as a line needs two.
    auto endLine = [&] {
        if (line.size() >= 2)
            out.append(line);
        line.clear();
    };

    // On a chart 800 pixels wide, up to 1600 rows are drawn point by point; beyond that the
    // reduction starts.
    if (double(end - begin) <= 2.0 * columns || pixelsPerKey == 0.0) {
        for (qsizetype i = begin; i < end; ++i) {
            const qsizetype row = idx.row(i);
            if (col.isNull(row) || std::isnan(col.value(row))) {
                endLine();
                continue;
            }
            line.append(QPointF(xPixel(idx.time(i)), yPixel(col.value(row))));
        }
        endLine();
        return out;
    }

    // More rows than pixels: per pixel column the first, lowest, highest and last value, with
    // the lowest and highest in the order they occurred, so the line keeps its shape.
    line.reserve(qsizetype(columns) * 4 + 8);
    qint64 pixel = std::numeric_limits<qint64>::min();
    double first = 0, low = 0, high = 0, last = 0;
    bool lowBeforeHigh = true, open = false;
    // Writes the open pixel column as four points at one x. The polyline itself stays open, so the
    // next column joins on to it.
    auto flush = [&] {
        if (!open)
            return;
        const double x = double(pixel);
        line.append(QPointF(x, yPixel(first)));
        line.append(QPointF(x, yPixel(lowBeforeHigh ? low : high)));
        line.append(QPointF(x, yPixel(lowBeforeHigh ? high : low)));
        line.append(QPointF(x, yPixel(last)));
        open = false;
    };
    // The flag tells which extreme was set last. The values 5, 2, 9, 4 in one column give first 5,
    // low 2, high 9, last 4 with low before high, so flush draws 5, 2, 9, 4.
    auto addValue = [&](qint64 p, double v) {
        if (!open || p != pixel) {
            flush();
            pixel = p;
            first = low = high = last = v;
            lowBeforeHigh = true;
            open = true;
            return;
        }
        if (v < low) {
            low = v;
            lowBeforeHigh = false;
        } else if (v > high) {
            high = v;
            lowBeforeHigh = true;
        }
        last = v;
    };
    auto addRow = [&](qsizetype i) {
        const qsizetype row = idx.row(i);
        const double v =
            col.isNull(row) ? std::numeric_limits<double>::quiet_NaN() : col.value(row);
        // The pending column is flushed before the line ends; the other way round its points would
        // land in the line after the gap.
        if (std::isnan(v)) {
            flush();
            endLine();
            return;
        }
        // Floor, not a plain cast, so that -0.5 and 0.5 fall in different columns. xPixel has
        // already limited the value, so it fits the integer.
        addValue(qint64(std::floor(xPixel(idx.time(i)))), v);
    };
    // When time order differs from row order, a pixel column's rows are not contiguous and each
    // must be looked up through the index.
    if (!idx.isInPlace()) {
        for (qsizetype i = begin; i < end; ++i)
            addRow(i);
        flush();
        endLine();
        return out;
    }
    // Rows in place: each pixel column's rows are found by binary search and scanned as one
    // contiguous run; only a run with a null in it is walked row by row.
    for (qsizetype i = begin; i < end;) {
        const qint64 p = qint64(std::floor(xPixel(idx.time(i))));
        // The log time at which the next pixel column starts. With range.lower 0, x0 50 and 4
        // pixels per second, column 53 ends at (54 - 50) / 4 = 1 s.
        const double edge = range.lower + (double(p + 1) - x0) / pixelsPerKey;
        // At least one row is taken, so the loop advances even if rounding puts the edge at or
        // before row i.
        const qsizetype stop = std::max(i + 1, idx.lowerBound(edge, i + 1, end));
        ChannelColumn::Run run;
        if (runOf(col, i, stop, &run)) {
            // Feeding first, both extremes in order and last leaves addValue in the same state as
            // feeding every row, and merges with a column that is already open.
            addValue(p, run.first);
            addValue(p, run.lowBeforeHigh ? run.low : run.high);
            addValue(p, run.lowBeforeHigh ? run.high : run.low);
            addValue(p, run.last);
        } else {
            for (qsizetype r = i; r < stop; ++r)
                addRow(r);
        }
        i = stop;
    }
    flush();
    endLine();
    return out;
}

void ChannelTrace::draw(QCPPainter *painter)
{
    const QList<QPolygonF> polylines = lines();
    if (polylines.isEmpty())
        return;
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    applyDefaultAntialiasingHint(painter);
    for (const QPolygonF &p : polylines)
        painter->drawPolyline(p);
}

void ChannelTrace::drawLegendIcon(QCPPainter *painter, const QRectF &rect) const
{
    painter->setPen(mPen);
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

double ChannelTrace::selectTest(const QPointF &, bool, QVariant *) const
{
    return -1; // the chart's cursors do the picking
}

QCPRange ChannelTrace::getKeyRange(bool &foundRange, QCP::SignDomain) const
{
    // Positions are in time order, so the first and last give the range without a scan.
    const TimeIndex &idx = index();
    foundRange = !idx.isEmpty();
    return foundRange ? QCPRange(idx.time(0) + m_offset, idx.time(idx.size() - 1) + m_offset)
                      : QCPRange();
}

QCPRange ChannelTrace::getValueRange(bool &foundRange, QCP::SignDomain inSignDomain,
                                     const QCPRange &inKeyRange) const
{
    const TimeIndex &idx = index();
    const ChannelColumn col = column();
    // A default-constructed range stands for all keys.
    const bool allKeys = inKeyRange == QCPRange();
    const qsizetype begin = allKeys ? 0 : idx.lowerBound(inKeyRange.lower - m_offset);
    // The next larger double makes the upper bound inclusive: rows exactly at the upper time are
    // counted too.
    const qsizetype end =
        allKeys ? idx.size() : idx.lowerBound(std::nextafter(inKeyRange.upper - m_offset, 1e308));
    QCPRange r;
    foundRange = false;
    for (qsizetype i = begin; i < end; ++i) {
        const qsizetype row = idx.row(i);
        if (col.isNull(row))
            continue;
        // The scale is applied before the sign test, so the range is that of the drawn values.
        // When nothing qualifies, foundRange stays false.
        const double v = col.value(row) * m_scale;
        if (std::isnan(v) || (inSignDomain == QCP::sdPositive && v <= 0) ||
            (inSignDomain == QCP::sdNegative && v >= 0))
            continue;
        if (!foundRange) {
            r = QCPRange(v, v);
            foundRange = true;
        } else {
            r.expand(v);
        }
    }
    return r;
}

int ChannelTrace::dataCount() const
{
    // The plottable interface counts in int, so a longer log is capped at the largest int.
    return int(std::min<qsizetype>(index().size(), std::numeric_limits<int>::max()));
}

double ChannelTrace::dataMainKey(int i) const
{
    return index().time(i) + m_offset;
}

double ChannelTrace::dataMainValue(int i) const
{
    // The argument is a position in time order, not a table row; a null value is reported as NaN.
    const qsizetype row = index().row(i);
    const ChannelColumn col = column();
    return col.isNull(row) ? std::numeric_limits<double>::quiet_NaN() : col.value(row) * m_scale;
}

QCPRange ChannelTrace::dataValueRange(int i) const
{
    const double v = dataMainValue(i);
    return QCPRange(v, v);
}

QPointF ChannelTrace::dataPixelPosition(int i) const
{
    return coordsToPixels(dataMainKey(i), dataMainValue(i));
}

QCPDataSelection ChannelTrace::selectTestRect(const QRectF &, bool) const
{
    return QCPDataSelection();
}

int ChannelTrace::findBegin(double sortKey, bool expandedRange) const
{
    // Keys carry the offset, the index does not, so it is taken off before the search.
    qsizetype i = index().lowerBound(sortKey - m_offset);
    if (expandedRange && i > 0)
        --i;
    return int(i);
}

int ChannelTrace::findEnd(double sortKey, bool expandedRange) const
{
    const TimeIndex &idx = index();
    // One past the last key not above sortKey. For keys 1, 2, 3 and sortKey 2 this is 2, or 3 when
    // expanded.
    qsizetype i = idx.lowerBound(std::nextafter(sortKey - m_offset, 1e308));
    if (expandedRange && i < idx.size())
        ++i;
    return int(i);
}

} // namespace tq
