// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/FourBandPlot.h"

#include "store/LogTable.h"
#include "ui/common/PlotPicture.h"

#include <QVariantAnimation>

#include <cmath>

namespace tq {

namespace {

// Band rows of the plot layout, top to bottom, with the gaps between them as their own rows:
// the stretch factors are the percentages of the plot area.
constexpr int kTopMarginRow = 0;
// Grid row of each band, by band number: band 2 sits in row 5. The even rows between them are the
// gaps.
constexpr std::array<int, kChartBands> kBandRows{1, 3, 5, 7};
constexpr int kTimeLabelRow = 8;
constexpr int kBottomMarginRow = 9;
// Rows 1 to 7 add up to 100, so their factors read as percentages of the band area. Row 8 gets its
// height from a fixed spacer; its factor is merely tiny because QCustomPlot accepts no zero
// factor.
const QList<double> kRowStretch{2, 25, 2, 22, 2, 23, 2, 24, 0.001, 1};
// Columns: the 6 % left margin and the bands (no right margin).
const QList<double> kColumnStretch{6, 94};

// Indexed by Cursor: grey for Hover, magenta for CursorA, teal for CursorB.
const std::array<QColor, FourBandPlot::kCursors> kCursorColours{
    QColor(96, 96, 96), QColor(200, 0, 160), QColor(0, 140, 140)};
constexpr int kClickSlop = 4; // pixels a click may move before it counts as a drag

} // namespace

// Draws the time spans of chosen rows as columns through every band, behind the traces: the
// rows a filter leaves out (light grey), the rows picked on the analysis page (light amber).
// Only the visible rows are visited.
class FourBandPlot::Shading : public QCPLayerable {
public:
    // Shades the rows whose byte in *rows equals `shaded`.
    Shading(FourBandPlot *plot, const std::vector<std::uint8_t> *rows, std::uint8_t shaded,
            QColor colour)
        : QCPLayerable(plot), m_plot(plot), m_rows(rows), m_shadedByte(shaded), m_colour(colour)
    {
        // The background layer is painted before the grid and main layers, which keeps the columns
        // behind the traces.
        setLayer(QStringLiteral("background"));
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        // Hard pixel edges keep neighbouring columns from blending where they meet.
        painter->setAntialiasing(false);
    }
    void draw(QCPPainter *painter) override
    {
        const std::vector<std::uint8_t> &rows = *m_rows;
        const TimeIndex &idx = m_plot->m_data.index();
        if (rows.empty() || idx.isEmpty())
            return;
        const QCPAxis *axis = m_plot->timeAxis(0);
        const QCPRange view = axis->range();
        // A column lasts until the next row's time, so the row before the view may still reach
        // into it: with times 0, 10 and 20 and a view of 12 to 18, the column starting at 10 fills
        // the view. Hence the step back by one.
        qsizetype i = idx.lowerBound(view.lower);
        if (i > 0)
            --i;
        const qsizetype end = std::min(idx.size(), idx.lowerBound(view.upper) + 2);
        // The bytes are ordered by table row, not by time, so the position is translated first.
        // Rows beyond the end of the vector count as unshaded.
        auto shaded = [&](qsizetype pos) {
            const qsizetype row = idx.row(pos);
            return row < qsizetype(rows.size()) && rows[std::size_t(row)] == m_shadedByte;
        };
        while (i < end) {
            if (!shaded(i)) {
                ++i;
                continue;
            }
            // A run of shaded rows: from its first row's time to the next row's.
            const qsizetype first = i;
            // Neighbouring shaded rows are merged into one rectangle: positions 3 to 5 give a
            // single column from the time of 3 to the time of 6.
            while (i < end && shaded(i))
                ++i;
            const double x0 = axis->coordToPixel(idx.time(first));
            // The last row of the index has no successor, so its run ends at its own time. The
            // extra pixel added below keeps such a run visible even when it has no width.
            const double x1 = axis->coordToPixel(i < idx.size() ? idx.time(i) : idx.time(i - 1));
            // Pixels from the top band's axis fit all bands, because they share the time range and
            // a common left margin. Each column is cut to the band, leaving the gaps unpainted.
            for (int b = 0; b < kChartBands; ++b) {
                const QRect r = m_plot->band(b)->rect();
                const double left = std::max<double>(r.left(), std::min(x0, x1));
                const double right = std::min<double>(r.right(), std::max(x0, x1) + 1);
                if (right > left)
                    painter->fillRect(QRectF(left, r.top(), right - left, r.height()), m_colour);
            }
        }
    }

private:
    FourBandPlot *m_plot;
    // Not owned: this is the address of the plot's own vector member, so assigning new bytes to
    // that member needs just a replot.
    const std::vector<std::uint8_t> *m_rows;
    std::uint8_t m_shadedByte;
    QColor m_colour;
};

QColor traceColour(int band)
{
    static const std::array<QColor, kChartBands> colours{QColor(128, 0, 0), QColor(0, 128, 0),
                                                         QColor(0, 0, 255), QColor(0, 0, 128)};
    return colours.at(std::size_t(band));
}

FourBandPlot::FourBandPlot(const LogTable &table, QWidget *parent)
    : QCustomPlot(parent), m_data(table)
{
    setObjectName(QStringLiteral("Chart1"));
    setAccessibleName(tr("Log chart"));
    setFocusPolicy(Qt::StrongFocus);
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    setNoAntialiasingOnDrag(true);
    setNotAntialiasedElements(QCP::aePlottables);
    // The cursors are attached to the bands' axes, so the bands must exist first.
    buildBands();
    buildCursors();
    // The two use opposite bytes: 0 marks a row the filter leaves out, 1 marks a picked row. The
    // highlight is created second and so is painted over the grey on the same layer.
    m_shading = new Shading(this, &m_shaded, 0, QColor(225, 225, 225));
    m_highlighting = new Shading(this, &m_highlighted, 1, QColor(255, 225, 150));

    m_zoomAnimation = new QVariantAnimation(this);
    m_zoomAnimation->setDuration(250);
    m_zoomAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_zoomAnimation->setStartValue(0.0);
    m_zoomAnimation->setEndValue(1.0);
    connect(m_zoomAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double f = v.toDouble();
        // The animated value is the fraction of the way from the start range to the end range:
        // going from 0..100 to 40..60, a value of 0.5 shows 20..80. Setting the top axis is
        // enough, as the others follow it.
        timeAxis(0)->setRange(m_zoomStart.lower + (m_zoomEnd.lower - m_zoomStart.lower) * f,
                              m_zoomStart.upper + (m_zoomEnd.upper - m_zoomStart.upper) * f);
        // Queued replots requested before the event loop runs again are merged into one.
        replot(rpQueuedReplot);
    });

    connect(this, &QCustomPlot::mousePress, this, &FourBandPlot::onMousePress);
    connect(this, &QCustomPlot::mouseMove, this, &FourBandPlot::onMouseMove);
    connect(this, &QCustomPlot::mouseRelease, this, &FourBandPlot::onMouseRelease);
    connect(selectionRect(), &QCPSelectionRect::accepted, this, &FourBandPlot::onZoomRectAccepted);
    setMode(Mode::Zoom);
    resetView();
}

void FourBandPlot::buildBands()
{
    plotLayout()->clear(); // drops the default axis rect and its legend
    auto *grid = plotLayout();
    grid->setRowSpacing(0);
    grid->setColumnSpacing(0);
    // The group gives all bands the widest left margin any of them needs, so their left edges line
    // up although their value labels differ in width.
    auto *group = new QCPMarginGroup(this);

    for (int b = 0; b < kChartBands; ++b) {
        auto *rect = new QCPAxisRect(this, true);
        rect->setMinimumSize(0, 0);
        // Just the left margin is automatic. With the others at zero the bands fill their grid
        // rows, and the time labels are drawn into the spacer row below the last band.
        rect->setAutoMargins(QCP::msLeft);
        rect->setMargins(QMargins());
        rect->setMarginGroup(QCP::msLeft, group);
        grid->addElement(kBandRows[std::size_t(b)], 1, rect);
        m_bands[std::size_t(b)] = rect;

        QCPAxis *time = rect->axis(QCPAxis::atBottom);
        time->setNumberFormat(QStringLiteral("g"));
        // Twelve significant digits keep long times readable in "g" format: 1234567.25 is shown in
        // full, not rounded or with an exponent.
        time->setNumberPrecision(12);
        time->setTickLabels(b == kChartBands - 1);
        if (b == kChartBands - 1)
            time->setLabel(QStringLiteral("Time Stamp"));

        const QColor colour = traceColour(b);
        QCPAxis *value = rect->axis(QCPAxis::atLeft);
        value->setLabelColor(colour);
        value->setTickLabelColor(colour);
        value->setNumberFormat(QStringLiteral("g"));
        value->setNumberPrecision(8);
        rect->axis(QCPAxis::atTop)->setVisible(false);
        rect->axis(QCPAxis::atRight)->setVisible(false);

        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        // No vertical axis is given, so dragging and the wheel can't move the value axes.
        rect->setRangeDragAxes(time, nullptr);
        rect->setRangeZoomAxes(time, nullptr);

        auto *trace = new ChannelTrace(time, value, m_data);
        QPen pen(colour);
        pen.setWidth(1);
        // A cosmetic pen keeps its width when the painter is scaled.
        pen.setCosmetic(true);
        trace->setPen(pen);
        m_traces[std::size_t(b)] = trace;
    }
    // Spacers holding the margins open, and the room for the time labels below the last band.
    auto spacer = [this](int height) {
        // Height 0 makes a stretchable filler governed by the row factors; a positive height is
        // used as both minimum and maximum, which fixes the row.
        auto *e = new QCPLayoutElement(this);
        e->setMinimumSize(0, height);
        e->setMaximumSize(QWIDGETSIZE_MAX, height > 0 ? height : QWIDGETSIZE_MAX);
        return e;
    };
    const QFontMetrics tickMetrics(timeAxis(3)->tickLabelFont());
    const QFontMetrics labelMetrics(timeAxis(3)->labelFont());
    // Adds up what the axis draws below its line, from the ticks over the numbers to the axis
    // label, using the fonts' real heights.
    const int timeLabels = timeAxis(3)->tickLengthOut() + timeAxis(3)->tickLabelPadding() +
                           tickMetrics.height() + timeAxis(3)->labelPadding() +
                           labelMetrics.height() + timeAxis(3)->padding();
    grid->addElement(kTopMarginRow, 1, spacer(0));
    grid->addElement(kTimeLabelRow, 1, spacer(timeLabels));
    grid->addElement(kBottomMarginRow, 1, spacer(0));
    grid->addElement(kBandRows[0], 0, spacer(0));
    // Just the gap rows 2, 4 and 6 are still empty here and get a filler.
    for (int row = 0; row <= kBottomMarginRow; ++row)
        if (!grid->hasElement(row, 1))
            grid->addElement(row, 1, spacer(0));
    // QCustomPlot takes the factors only if their number equals the number of rows, so the grid
    // must be complete: ten factors for rows 0 to 9.
    grid->setRowStretchFactors(kRowStretch);
    grid->setColumnStretchFactors(kColumnStretch);

    // One time axis: every band follows the others.
    for (int b = 0; b < kChartBands; ++b) {
        // The axes call each other back, but setRange emits nothing when the range is unchanged,
        // so the exchange ends once all four agree.
        connect(timeAxis(b), qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
                [this, b](const QCPRange &r) {
                    for (int o = 0; o < kChartBands; ++o)
                        if (o != b)
                            timeAxis(o)->setRange(r);
                });
    }

    m_legend = new QCPLegend;
    band(0)->insetLayout()->addElement(m_legend, Qt::AlignTop | Qt::AlignRight);
    // A legend created without a plot gets one by being added to the inset layout, and a layer can
    // be looked up by name only after that.
    m_legend->setLayer(QStringLiteral("legend"));
    m_legend->setBrush(QColor(255, 255, 255, 210));
    QFont small = m_legend->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_legend->setFont(small);
    m_legend->setRowSpacing(0);
    // Clearing the layout removed the default legend, so the base class's public pointer is aimed
    // at this one.
    legend = m_legend;
    for (ChannelTrace *t : m_traces)
        t->addToLegend(m_legend);
}

void FourBandPlot::buildCursors()
{
    addLayer(QStringLiteral("cursors"), layer(QStringLiteral("main")), limAbove);
    m_cursorLayer = layer(QStringLiteral("cursors"));
    // A buffered layer has its own paint buffer, which allows placeCursor to redraw the cursors
    // without drawing the traces again.
    m_cursorLayer->setMode(QCPLayer::lmBuffered);
    const std::array<QString, kCursors> tags{QString(), QStringLiteral("A"), QStringLiteral("B")};
    for (int c = 0; c < kCursors; ++c) {
        QPen pen(kCursorColours[std::size_t(c)]);
        pen.setStyle(c == Hover ? Qt::DashLine : Qt::SolidLine);
        for (int b = 0; b < kChartBands; ++b) {
            auto *line = new QCPItemStraightLine(this);
            line->setLayer(m_cursorLayer);
            // A straight line item is endless; the clip confines it to its band, so the gaps stay
            // free.
            line->setClipAxisRect(band(b));
            line->setPen(pen);
            line->setSelectable(false);
            for (QCPItemPosition *p : {line->point1, line->point2})
                p->setAxes(timeAxis(b), valueAxis(b));
            line->setVisible(false);
            m_cursorLines[std::size_t(c)][std::size_t(b)] = line;
        }
        // The hover cursor has no letter. Its tag pointer stays null, and updateCursorItems tests
        // for that.
        if (c == Hover)
            continue;
        auto *tag = new QCPItemText(this);
        tag->setLayer(m_cursorLayer);
        // The text is aligned with its bottom edge on the top of the band and so lies above it,
        // where clipping would cut it away.
        tag->setClipToAxisRect(false);
        tag->setText(tags[std::size_t(c)]);
        tag->setColor(kCursorColours[std::size_t(c)]);
        tag->setSelectable(false);
        tag->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
        tag->position->setAxes(timeAxis(0), valueAxis(0));
        tag->position->setAxisRect(band(0));
        tag->position->setTypeX(QCPItemPosition::ptPlotCoords);
        // The horizontal place follows the time axis, while the vertical one is a share of the
        // band's height, with 0 at the top, so a change of the value range doesn't move the tag.
        tag->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        tag->position->setCoords(0, 0);
        tag->setVisible(false);
        m_cursorTags[std::size_t(c)] = tag;
    }
}

void FourBandPlot::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Mode::Zoom) {
        setInteractions(QCP::iRangeZoom);
        // In custom mode the plot only draws the rectangle and reports it; the zoom itself is done
        // in onZoomRectAccepted, on the time axis alone. The wheel zooms in both modes.
        setSelectionRectMode(QCP::srmCustom);
    } else {
        setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        setSelectionRectMode(QCP::srmNone);
    }
}

bool FourBandPlot::fullTimeRange(QCPRange *range)
{
    const TimeIndex &idx = m_data.index();
    // The caller's range is left as it was for an empty log, which is how resetView keeps its
    // 0..1.
    if (idx.isEmpty())
        return false;
    *range = QCPRange(idx.time(0), idx.time(idx.size() - 1));
    return true;
}

void FourBandPlot::resetView()
{
    // A running animation would overwrite the new range at its next step.
    m_zoomAnimation->stop();
    QCPRange r(0, 1);
    // A log with a single time has no width to show, so half a unit is added on both sides: time 5
    // gives 4.5 to 5.5.
    if (fullTimeRange(&r) && r.size() == 0)
        r = QCPRange(r.lower - 0.5, r.upper + 0.5);
    timeAxis(0)->setRange(r);
    replot(rpQueuedReplot);
}

void FourBandPlot::zoomTo(double from, double to, bool animated)
{
    // Written as a negated comparison so that NaN is refused along with empty and reversed ranges.
    if (!(from < to) || !std::isfinite(from) || !std::isfinite(to))
        return;
    m_zoomAnimation->stop();
    if (!animated) {
        timeAxis(0)->setRange(from, to);
        replot(rpQueuedReplot);
        return;
    }
    // Starting from the range on screen lets a zoom that interrupts another continue without a
    // jump.
    m_zoomStart = timeAxis(0)->range();
    m_zoomEnd = QCPRange(from, to);
    m_zoomAnimation->start();
}

void FourBandPlot::onZoomRectAccepted(const QRect &rect, QMouseEvent *)
{
    const QRect r = rect.normalized();
    if (r.width() < kClickSlop)
        return; // a click, not a drag
    const QRect bands = band(0)->rect();
    // The rectangle may start or end in the margins, so it is cut to the bands before its edges
    // become times. Its height plays no part.
    const double left = std::max(r.left(), bands.left());
    const double right = std::min(r.right(), bands.right());
    if (right - left < 1)
        return;
    zoomTo(timeAxis(0)->pixelToCoord(left), timeAxis(0)->pixelToCoord(right), true);
}

qsizetype FourBandPlot::positionAtPixel(double x)
{
    const QRect bands = band(0)->rect();
    // Returns -1 in the margins, so moving or clicking there selects no row.
    if (x < bands.left() || x > bands.right())
        return -1;
    return m_data.index().nearest(timeAxis(0)->pixelToCoord(x));
}

void FourBandPlot::onMousePress(QMouseEvent *event)
{
    m_pressPos = event->pos();
    m_pressed = event->button() == Qt::LeftButton;
    if (m_pressed && hasComparison() && (event->modifiers() & Qt::AltModifier)) {
        // Alt+drag moves the compared run: no zoom rectangle, no pan meanwhile.
        m_offsetDrag = true;
        m_offsetDragStart = m_compareOffset;
        // The plot emits mousePress before it starts a rectangle or a pan of its own, so switching
        // both off here already affects this drag. The release restores them through setMode.
        setSelectionRectMode(QCP::srmNone);
        setInteractions(QCP::Interactions());
    }
}

void FourBandPlot::onMouseMove(QMouseEvent *event)
{
    if (m_offsetDrag) {
        const QCPAxis *axis = timeAxis(0);
        // Computed from the press point each time, not added up step by step: with a starting
        // offset of 5, a press at 100 and the mouse now at 112, the offset is 17.
        setComparisonOffset(m_offsetDragStart + axis->pixelToCoord(event->position().x()) -
                            axis->pixelToCoord(m_pressPos.x()));
        emit comparisonOffsetDragged(m_compareOffset);
        return;
    }
    if (event->buttons() != Qt::NoButton)
        return; // a zoom rectangle or a pan in progress
    const qsizetype pos = positionAtPixel(event->position().x());
    // Outside the bands the hover cursor stays where it was, and movement within the same row
    // causes neither a redraw nor a signal.
    if (pos < 0 || pos == m_cursorPos[Hover])
        return;
    placeCursor(Hover, pos);
    emit hovered(pos);
}

void FourBandPlot::onMouseRelease(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // Checked before the click test, so an Alt+drag is not reported as a click however short it
    // was.
    if (m_offsetDrag) {
        m_offsetDrag = false;
        setMode(m_mode);
        return;
    }
    // Farther than the slop means the gesture was a pan or a zoom rectangle. The distance is
    // horizontal plus vertical: 2 and 2 pixels still make a click, 3 and 2 do not.
    if ((event->pos() - m_pressPos).manhattanLength() > kClickSlop)
        return;
    const qsizetype pos = positionAtPixel(event->position().x());
    if (pos >= 0)
        emit clicked(pos, event->modifiers());
}

void FourBandPlot::placeCursor(Cursor cursor, qsizetype position)
{
    const TimeIndex &idx = m_data.index();
    // A position past the end hides the cursor, as a negative one does, so stored positions were
    // valid for the index when they were placed.
    if (position >= idx.size())
        position = -1;
    m_cursorPos[std::size_t(cursor)] = position < 0 ? -1 : position;
    updateCursorItems(cursor);
    m_cursorLayer->replot();
}

void FourBandPlot::hideCursors()
{
    for (int c = 0; c < kCursors; ++c) {
        m_cursorPos[std::size_t(c)] = -1;
        updateCursorItems(Cursor(c));
    }
    m_cursorLayer->replot();
}

void FourBandPlot::updateCursorItems(Cursor cursor)
{
    const qsizetype pos = m_cursorPos[std::size_t(cursor)];
    const bool shown = pos >= 0;
    // A hidden cursor has position -1, for which no time may be looked up.
    const double t = shown ? m_data.index().time(pos) : 0.0;
    for (QCPItemStraightLine *line : m_cursorLines[std::size_t(cursor)]) {
        line->setVisible(shown);
        // Two points at the same time make the line vertical. It runs on past both, so the values
        // 0 and 1 need not lie in the visible range.
        line->point1->setCoords(t, 0);
        line->point2->setCoords(t, 1);
    }
    if (QCPItemText *tag = m_cursorTags[std::size_t(cursor)]) {
        tag->setVisible(shown);
        tag->position->setCoords(t, 0);
    }
}

void FourBandPlot::setShadedRows(std::vector<std::uint8_t> rowPasses)
{
    // Moving into the member keeps the member's address, which the shading object holds.
    m_shaded = std::move(rowPasses);
    replot(rpQueuedReplot);
}

void FourBandPlot::setHighlightedRows(std::vector<std::uint8_t> rows)
{
    m_highlighted = std::move(rows);
    replot(rpQueuedReplot);
}

void FourBandPlot::setComparison(const LogTable *table)
{
    // The traces read the compared data by reference, so they must go before it is released below.
    for (ChannelTrace *&t : m_compareTraces) {
        if (t)
            removePlottable(t);
        t = nullptr;
    }
    m_compareData.reset();
    if (table) {
        m_compareData = std::make_unique<ChartData>(*table);
        for (int b = 0; b < kChartBands; ++b) {
            auto *trace = new ChannelTrace(timeAxis(b), valueAxis(b), *m_compareData);
            // The band's colour halfway to white, dashed: the same channel, the other run.
            const QColor c = traceColour(b);
            // The mean of each channel and 255: maroon (128, 0, 0) becomes (191, 127, 127).
            QPen pen(QColor((c.red() + 255) / 2, (c.green() + 255) / 2, (c.blue() + 255) / 2));
            pen.setStyle(Qt::DashLine);
            pen.setWidth(1);
            pen.setCosmetic(true);
            trace->setPen(pen);
            // The offset belongs to the plot, not to the compared log, so one set earlier carries
            // over to a new comparison.
            trace->setTimeOffset(m_compareOffset);
            trace->addToLegend(m_legend);
            m_compareTraces[std::size_t(b)] = trace;
        }
        // Needs the traces of all four bands, so it runs after the loop.
        syncComparisonTraces();
    }
    replot(rpQueuedReplot);
}

void FourBandPlot::syncComparisonTraces()
{
    if (!m_compareData)
        return;
    const LogTable &main = m_data.table();
    const LogTable &other = m_compareData->table();
    for (int b = 0; b < kChartBands; ++b) {
        // Field numbers belong to one table, so the main trace's field is matched by name in the
        // other log. A main trace without a field gives -1 for its partner too. Call this again
        // whenever a main trace changes its field or name.
        const int field = trace(b)->field();
        ChannelTrace *t = comparisonTrace(b);
        t->setField(field < 0 ? -1 : other.fieldIndex(main.field(field).name));
        t->setName(tr("%1 (compared)").arg(trace(b)->name()));
    }
}

void FourBandPlot::setComparisonOffset(double seconds)
{
    m_compareOffset = seconds;
    for (ChannelTrace *t : m_compareTraces) {
        // The pointers are null without a comparison; the offset is then just remembered.
        if (t)
            t->setTimeOffset(seconds);
    }
    replot(rpQueuedReplot);
}

void FourBandPlot::setMarkers(const QList<LogMarker> &markers)
{
    // The layer is made on first use and placed relative to the cursor layer, which buildCursors
    // has created by then.
    if (!m_markerLayer) {
        addLayer(QStringLiteral("markers"), layer(QStringLiteral("cursors")), limBelow);
        m_markerLayer = layer(QStringLiteral("markers"));
        m_markerLayer->setMode(QCPLayer::lmBuffered);
    }
    // This list holds the lines and the note tags alike, and removeItem deletes them. The tag list
    // points to some of the same items, so it is emptied as well.
    for (QCPAbstractItem *item : std::as_const(m_markerItems))
        removeItem(item);
    m_markerItems.clear();
    m_markerTags.clear();
    const QColor colour(230, 120, 0);
    QPen pen(colour);
    pen.setStyle(Qt::DotLine);
    for (const LogMarker &m : markers) {
        for (int b = 0; b < kChartBands; ++b) {
            auto *line = new QCPItemStraightLine(this);
            line->setLayer(m_markerLayer);
            line->setClipAxisRect(band(b));
            line->setPen(pen);
            line->setSelectable(false);
            for (QCPItemPosition *p : {line->point1, line->point2})
                p->setAxes(timeAxis(b), valueAxis(b));
            line->point1->setCoords(m.time, 0);
            line->point2->setCoords(m.time, 1);
            m_markerItems << line;
        }
        auto *tag = new QCPItemText(this);
        tag->setLayer(m_markerLayer);
        // Unlike the cursor letters, a note hangs inside the top band to the right of its line, so
        // it is clipped there and can't spill into the margins.
        tag->setClipAxisRect(band(0));
        tag->setText(m.note);
        tag->setColor(colour.darker(130));
        tag->setSelectable(false);
        tag->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        tag->setPadding(QMargins(3, 1, 3, 1));
        tag->position->setAxes(timeAxis(0), valueAxis(0));
        tag->position->setAxisRect(band(0));
        tag->position->setTypeX(QCPItemPosition::ptPlotCoords);
        tag->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        tag->position->setCoords(m.time, 0);
        m_markerItems << tag;
        m_markerTags << tag;
    }
    replot(rpQueuedReplot);
}

bool FourBandPlot::savePicture(const QString &path, QSize size, QString *error)
{
    return savePlotPicture(*this, path, size, error);
}

} // namespace tq
