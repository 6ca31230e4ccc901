// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/ChartChannels.h"
#include "store/LogNotes.h"
#include "ui/main/ChannelTrace.h"

#include <qcustomplot.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QVariantAnimation;

namespace tq {

class LogTable;

// The chart "Chart1": four bands stacked at 0-25, 27-49, 51-74 and 76-100 % of the plot area,
// each with its own fixed vertical axis and trace, all sharing one time axis. Zoom (a dragged
// rectangle, animated) and pan act on time only. Three vertical cursors run through all bands
// on a buffered layer of their own, so moving one redraws that layer alone.
class FourBandPlot : public QCustomPlot {
    Q_OBJECT
public:
    enum class Mode { Zoom, Pan };
    enum Cursor { Hover, CursorA, CursorB };
    static constexpr int kCursors = 3;

    explicit FourBandPlot(const LogTable &table, QWidget *parent = nullptr);

    ChartData &data() { return m_data; }
    QCPAxisRect *band(int b) const { return m_bands.at(std::size_t(b)); }
    QCPAxis *timeAxis(int b) const { return band(b)->axis(QCPAxis::atBottom); }
    QCPAxis *valueAxis(int b) const { return band(b)->axis(QCPAxis::atLeft); }
    ChannelTrace *trace(int b) const { return m_traces.at(std::size_t(b)); }
    QCPLegend *bandLegend() const { return m_legend; }

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }

    // The time range of the whole log; false for an empty one.
    bool fullTimeRange(QCPRange *range);
    // Shows the whole log (0..1 when empty).
    void resetView();
    void zoomTo(double from, double to, bool animated);

    // Cursor positions are positions in the time index; -1 hides the cursor.
    void placeCursor(Cursor cursor, qsizetype position);
    qsizetype cursorPosition(Cursor cursor) const { return m_cursorPos[std::size_t(cursor)]; }
    void hideCursors();
    // The position nearest to a horizontal pixel inside the bands; -1 outside or without data.
    qsizetype positionAtPixel(double x);

    // A second log drawn in the same bands, dashed and lighter, its times shifted by the
    // comparison offset; null ends the comparison. The table is read in place and must outlive
    // the comparison. Its traces show the fields of the same names as the main traces.
    void setComparison(const LogTable *table);
    bool hasComparison() const { return m_compareData != nullptr; }
    ChartData *comparisonData() const { return m_compareData.get(); }
    ChannelTrace *comparisonTrace(int b) const { return m_compareTraces.at(std::size_t(b)); }
    void setComparisonOffset(double seconds);
    double comparisonOffset() const { return m_compareOffset; }
    // The compared traces follow the main traces' fields and names.
    void syncComparisonTraces();

    // Rows whose byte is 0 are shaded light grey behind the traces (empty: none). The bytes
    // are the plot's own copy.
    void setShadedRows(std::vector<std::uint8_t> rowPasses);
    const std::vector<std::uint8_t> &shadedRows() const { return m_shaded; }
    // Rows whose byte is 1 are shaded light amber behind the traces (empty: none): the rows
    // picked on the analysis page.
    void setHighlightedRows(std::vector<std::uint8_t> rows);
    const std::vector<std::uint8_t> &highlightedRows() const { return m_highlighted; }
    // The log's markers: a vertical line through every band and the note at its top, on a
    // buffered layer of their own below the cursors.
    void setMarkers(const QList<LogMarker> &markers);
    // The note items drawn, in the markers' order (for tests and the picture).
    const QList<QCPItemText *> &markerTags() const { return m_markerTags; }

    // PNG, JPEG, BMP, PDF or SVG by the file's extension.
    [[nodiscard]] bool savePicture(const QString &path, QSize size, QString *error);

signals:
    void hovered(qsizetype position);
    void clicked(qsizetype position, Qt::KeyboardModifiers modifiers);
    // The user dragged the compared traces along the time axis (Alt held).
    void comparisonOffsetDragged(double seconds);

private:
    void buildBands();
    void buildCursors();
    void onMousePress(QMouseEvent *event);
    void onMouseMove(QMouseEvent *event);
    void onMouseRelease(QMouseEvent *event);
    void onZoomRectAccepted(const QRect &rect, QMouseEvent *event);
    void updateCursorItems(Cursor cursor);

    ChartData m_data;
    std::array<QCPAxisRect *, kChartBands> m_bands{};
    std::array<ChannelTrace *, kChartBands> m_traces{};
    QCPLegend *m_legend = nullptr;
    QCPLayer *m_cursorLayer = nullptr;
    std::array<std::array<QCPItemStraightLine *, kChartBands>, kCursors> m_cursorLines{};
    std::array<QCPItemText *, kCursors> m_cursorTags{};
    std::array<qsizetype, kCursors> m_cursorPos{-1, -1, -1};
    Mode m_mode = Mode::Zoom;
    QVariantAnimation *m_zoomAnimation = nullptr;
    QCPRange m_zoomStart, m_zoomEnd;
    QPoint m_pressPos;
    bool m_pressed = false;
    std::unique_ptr<ChartData> m_compareData;
    std::array<ChannelTrace *, kChartBands> m_compareTraces{};
    double m_compareOffset = 0.0;
    std::vector<std::uint8_t> m_shaded;
    class Shading;
    Shading *m_shading = nullptr;
    std::vector<std::uint8_t> m_highlighted;
    Shading *m_highlighting = nullptr;
    bool m_offsetDrag = false;
    QCPLayer *m_markerLayer = nullptr;
    QList<QCPAbstractItem *> m_markerItems;
    QList<QCPItemText *> m_markerTags;
    double m_offsetDragStart = 0.0;
};

// The colours of the four traces, top band first: maroon, green, blue, navy.
QColor traceColour(int band);

} // namespace tq
