// SPDX-License-Identifier: GPL-3.0-or-later
// The chart page's cursor from the mouse and the keyboard: clicks, stepping, zoom keys, A and B.
#include "ui/main/ChartPageImpl.h"

#include <QAction>

#include <algorithm>

namespace tq {

// Turns keys and clicks into cursor moves, zooms and A/B marks on the chart. Keyboard moves end in
// moveCursorTo(), which keeps the row inside the data and in view, while a click places its cursor
// directly. The plot holds the hover cursor's position, which stepping, zooming and marking start
// from, or from the middle of the view while it is hidden. Moving that cursor refreshes the
// readout and emits rowClicked; changing A or B refreshes the statistics instead.
void ChartPage::buildKeys()
{
    auto key = [this](const QKeySequence &seq, auto slot) {
        auto *a = new QAction(this);
        a->setShortcut(seq);
        // The keys act only while the page or one of its children has the focus, so plain A or B
        // stays free elsewhere.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
    };
    key(QKeySequence(Qt::Key_Left), [this] { stepCursor(-1); });
    key(QKeySequence(Qt::Key_Right), [this] { stepCursor(1); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { stepCursor(-10); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { stepCursor(10); });
    key(QKeySequence(Qt::Key_PageUp), [this] { stepSpan(-1); });
    key(QKeySequence(Qt::Key_PageDown), [this] { stepSpan(1); });
    key(QKeySequence(Qt::Key_Home), [this] { moveCursorTo(0); });
    // An empty log gives -1 here, which moveCursorTo() drops before it clamps.
    key(QKeySequence(Qt::Key_End), [this] { moveCursorTo(d->plot->data().index().size() - 1); });
    // "+" is Shift+"=" on many keyboards; both zoom in.
    key(QKeySequence(Qt::Key_Plus), [this] { zoomAroundCursor(0.5); });
    key(QKeySequence(Qt::Key_Equal), [this] { zoomAroundCursor(0.5); });
    key(QKeySequence(Qt::Key_Minus), [this] { zoomAroundCursor(2.0); });
    key(QKeySequence(Qt::Key_Escape), [this] {
        d->plot->resetView();
        d->plot->replot(QCustomPlot::rpQueuedReplot);
    });
    key(QKeySequence(Qt::Key_A), [this] { placeAtCursor(FourBandPlot::CursorA); });
    key(QKeySequence(Qt::Key_B), [this] { placeAtCursor(FourBandPlot::CursorB); });
    key(QKeySequence(Qt::Key_Delete), [this] { clearAB(); });
}

void ChartPage::onChartClicked(qsizetype position, Qt::KeyboardModifiers modifiers)
{
    // Shift is tested first, so Shift and Ctrl together place A.
    if (modifiers & Qt::ShiftModifier) {
        d->plot->placeCursor(FourBandPlot::CursorA, position);
        updateStatistics();
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        d->plot->placeCursor(FourBandPlot::CursorB, position);
        updateStatistics();
        return;
    }
    d->plot->placeCursor(FourBandPlot::Hover, position);
    updateReadout();
    emit rowClicked(d->plot->data().index().row(position));
}

qsizetype ChartPage::hoverOrCentre() const
{
    const qsizetype pos = d->plot->cursorPosition(FourBandPlot::Hover);
    return pos >= 0 ? pos : d->plot->data().index().nearest(d->plot->timeAxis(0)->range().center());
}

// With the cursor hidden, the first press only shows it at the centre row and the step is not
// added. Overshoot is left to moveCursorTo(): row 5 minus 10 becomes row 0.
void ChartPage::stepCursor(qsizetype rows)
{
    const TimeIndex &index = d->plot->data().index();
    if (index.isEmpty())
        return;
    qsizetype pos = hoverOrCentre();
    if (d->plot->cursorPosition(FourBandPlot::Hover) >= 0)
        pos += rows;
    moveCursorTo(pos);
}

// Moves by time, not by rows. With 10 to 40 in view and the cursor at 20, Page Down aims at 50,
// and the view then shifts to 20 to 50.
void ChartPage::stepSpan(int direction)
{
    const TimeIndex &index = d->plot->data().index();
    if (index.isEmpty())
        return;
    const double span = d->plot->timeAxis(0)->range().size();
    moveCursorTo(index.nearest(index.time(hoverOrCentre()) + direction * span));
}

void ChartPage::moveCursorTo(qsizetype position)
{
    const TimeIndex &index = d->plot->data().index();
    if (index.isEmpty())
        return;
    const qsizetype pos = std::clamp<qsizetype>(position, 0, index.size() - 1);
    // The view follows by as little as it must, so that stepping reads like scrolling.
    const QCPRange view = d->plot->timeAxis(0)->range();
    const double t = index.time(pos);
    if (t < view.lower || t > view.upper) {
        const double shift = t < view.lower ? t - view.lower : t - view.upper;
        d->plot->timeAxis(0)->setRange(view.lower + shift, view.upper + shift);
        d->plot->replot(QCustomPlot::rpQueuedReplot);
    }
    d->plot->placeCursor(FourBandPlot::Hover, pos);
    updateReadout();
    emit rowClicked(index.row(pos));
}

// Scales both sides around the cursor, which therefore keeps its place on screen: view 0 to 100,
// cursor at 20 and factor 0.5 give 10 to 60, with the cursor still a fifth of the way in.
void ChartPage::zoomAroundCursor(double factor)
{
    const TimeIndex &index = d->plot->data().index();
    if (index.isEmpty())
        return;
    const double centre = index.time(hoverOrCentre());
    const QCPRange view = d->plot->timeAxis(0)->range();
    d->plot->timeAxis(0)->setRange(centre - (centre - view.lower) * factor,
                                   centre + (view.upper - centre) * factor);
    d->plot->replot(QCustomPlot::rpQueuedReplot);
}

void ChartPage::placeAtCursor(int which)
{
    const TimeIndex &index = d->plot->data().index();
    if (index.isEmpty())
        return;
    d->plot->placeCursor(FourBandPlot::Cursor(which), hoverOrCentre());
    updateStatistics();
}

// Position -1 hides a cursor; the hover cursor is left alone.
void ChartPage::clearAB()
{
    d->plot->placeCursor(FourBandPlot::CursorA, -1);
    d->plot->placeCursor(FourBandPlot::CursorB, -1);
    updateStatistics();
}

} // namespace tq
