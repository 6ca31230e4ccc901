// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/ChartSeries.h"

#include <qcustomplot.h>

#include <functional>
#include <map>

#include <QList>
#include <QPolygonF>

namespace tq {

class LogTable;

// What the four traces of a chart share: the table they read and its time order. The index is
// brought up to date lazily, so a table that changed under the chart is never read through
// stale spans.
class ChartData {
public:
    explicit ChartData(const LogTable &table) : m_table(table) {}
    const LogTable &table() const { return m_table; }
    const TimeIndex &index()
    {
        if (m_dirty || m_index.isStaleFor(m_table)) {
            m_index.rebuild(m_table);
            m_dirty = false;
        }
        return m_index;
    }
    void invalidate()
    {
        m_dirty = true;
        m_blocks.clear();
    }
    // The block summary of a column the traces draw, made at its first drawing and again when
    // the column changed.
    const ColumnBlocks &blocks(const ChannelColumn &column)
    {
        if (m_blocks.size() > 32)
            m_blocks.clear(); // columns that moved away as the table grew
        ColumnBlocks &b = m_blocks[column.identity()];
        if (!b.isFor(column))
            b.update(column);
        return b;
    }

private:
    const LogTable &m_table;
    TimeIndex m_index;
    bool m_dirty = true;
    std::map<const void *, ColumnBlocks> m_blocks;
};

// One band's line: the table's LogTime against one channel column, read in place. Only the
// rows in the visible time range are visited (binary search); when they outnumber the pixel
// columns, each pixel column is drawn as its first, lowest, highest and last value. A null
// value ends the line, the next value starts a new one.
class ChannelTrace : public QCPAbstractPlottable, public QCPPlottableInterface1D {
    Q_OBJECT
public:
    ChannelTrace(QCPAxis *keyAxis, QCPAxis *valueAxis, ChartData &data);

    // The table field the trace shows (-1: none).
    void setField(int field)
    {
        m_field = field;
        m_source = nullptr;
    }
    // A derived column instead of a field (a math channel), read afresh at every drawing.
    void setColumnSource(std::function<ChannelColumn()> source)
    {
        m_field = -1;
        m_source = std::move(source);
    }
    bool hasColumn() const { return m_field >= 0 || m_source != nullptr; }
    int field() const { return m_field; }
    // Seconds added to the log's times on the time axis (a compared run lined up with another).
    void setTimeOffset(double seconds) { m_offset = seconds; }
    double timeOffset() const { return m_offset; }
    // Values are drawn times this (air/fuel shown as lambda); a positive number.
    void setValueScale(double scale) { m_scale = scale; }
    double valueScale() const { return m_scale; }
    ChannelColumn column() const;

    // The polylines the trace draws at the axes' current ranges, in pixels.
    QList<QPolygonF> lines() const;

    // QCPAbstractPlottable
    double selectTest(const QPointF &pos, bool onlySelectable,
                      QVariant *details = nullptr) const override;
    QCPPlottableInterface1D *interface1D() override { return this; }
    QCPRange getKeyRange(bool &foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange &inKeyRange = QCPRange()) const override;

    // QCPPlottableInterface1D
    int dataCount() const override;
    double dataMainKey(int index) const override;
    double dataSortKey(int index) const override { return dataMainKey(index); }
    double dataMainValue(int index) const override;
    QCPRange dataValueRange(int index) const override;
    QPointF dataPixelPosition(int index) const override;
    bool sortKeyIsMainKey() const override { return true; }
    QCPDataSelection selectTestRect(const QRectF &rect, bool onlySelectable) const override;
    int findBegin(double sortKey, bool expandedRange = true) const override;
    int findEnd(double sortKey, bool expandedRange = true) const override;

protected:
    void draw(QCPPainter *painter) override;
    void drawLegendIcon(QCPPainter *painter, const QRectF &rect) const override;

private:
    const TimeIndex &index() const { return m_data.index(); }

    ChartData &m_data;
    int m_field = -1;
    std::function<ChannelColumn()> m_source;
    double m_offset = 0.0;
    double m_scale = 1.0;
};

} // namespace tq
