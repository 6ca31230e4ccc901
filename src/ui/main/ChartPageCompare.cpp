// SPDX-License-Identifier: GPL-3.0-or-later
// The chart page's comparison with another log: loading it, its offset, its rows at the cursors.
#include "app/LogFileCommands.h"
#include "import/LogImport.h"
#include "store/DataLogData.h"
#include "ui/main/ChartPageImpl.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace tq {

// Loads a second log and lines it up in time with the page's own. A file is read into a fresh
// table, so a failed load shows a message and leaves the present comparison as it was. A good
// table goes to the page state, which owns it, while the plot holds a plain pointer to it. The
// offset lives in the plot: setters push it there and refresh the texts, and lookups subtract it
// from a main-log time to find the compared row.
bool ChartPage::compareWith(const QString &path)
{
    auto table = std::make_unique<LogTable>();
    if (isLogFileName(path)) {
        const StoreStatus status = DataLogData().loadFromFile(*table, path);
        if (!status.ok()) {
            d->prompts->notice(status.message());
            return false;
        }
        table->sortByRecordNumber();
    } else {
        // A text log (CSV, tab-separated, log-viewer text) is imported as File > Import does.
        LogImportError error;
        if (!importLogFile(path, *table, &error)) {
            d->prompts->notice(error.message);
            return false;
        }
    }
    // The plot lets go of the old table first, because the next assignment destroys it.
    d->plot->setComparison(nullptr);
    d->compared = std::move(table);
    d->plot->setComparison(d->compared.get());
    applyScales();
    d->offsetField->setVisible(true);
    d->removeCompare->setVisible(true);
    // Has to follow the assignment of the new table, since it returns early while nothing is
    // compared; it also refreshes the readout and statistics.
    setComparisonOffset(0.0);
    return true;
}

void ChartPage::removeComparison()
{
    d->plot->setComparison(nullptr);
    d->compared.reset();
    d->offsetField->setVisible(false);
    d->removeCompare->setVisible(false);
    updateReadout();
    updateStatistics();
}

bool ChartPage::comparing() const
{
    return d->compared != nullptr;
}

void ChartPage::setComparisonOffset(double seconds)
{
    if (!comparing())
        return;
    {
        // Blocked so that filling the field does not send its rounded value back as if the user
        // had typed it.
        QSignalBlocker block(d->offsetBox);
        d->offsetBox->setValue(seconds);
    }
    showComparisonOffset(seconds); // the exact value, not the field's rounding of it
}

void ChartPage::showComparisonOffset(double seconds)
{
    if (!comparing())
        return;
    d->plot->setComparisonOffset(seconds);
    updateReadout();
    updateStatistics();
}

void ChartPage::stepComparison(int records)
{
    if (!comparing())
        return;
    const double interval = recordInterval(d->plot->comparisonData()->index());
    // Without a usable interval the step does nothing. At 0.1 s a record, -10 records take an
    // offset of 0.5 s to -0.5 s.
    if (interval > 0)
        setComparisonOffset(comparisonOffset() + records * interval);
}

bool ChartPage::eventFilter(QObject *watched, QEvent *event)
{
    // [ and ] on the chart itself, beside Alt+drag, which many desktops keep for moving
    // windows. With Shift many layouts give { and }: those count as Shift+[ and Shift+].
    if (watched == d->plot && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        int direction = 0;
        bool brace = false;
        switch (key->key()) {
        case Qt::Key_BracketLeft:
            direction = -1;
            break;
        case Qt::Key_BraceLeft:
            direction = -1;
            brace = true;
            break;
        case Qt::Key_BracketRight:
            direction = 1;
            break;
        case Qt::Key_BraceRight:
            direction = 1;
            brace = true;
            break;
        default:
            break;
        }
        if (direction != 0 && comparing()) {
            // Shift and a brace together still mean ten, not a hundred. While nothing is compared
            // the key goes on to the base class.
            stepComparison(direction * (shift || brace ? 10 : 1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

double ChartPage::comparisonOffset() const
{
    return comparing() ? d->plot->comparisonOffset() : 0.0;
}

qsizetype ChartPage::comparedPosition(double time) const
{
    ChartData *data = d->plot->comparisonData();
    if (!data)
        return -1;
    const TimeIndex &index = data->index();
    // A compared row at time t is drawn at t + offset, so with an offset of 2 s a cursor at 10 s
    // looks up 8 s.
    const double t = time - d->plot->comparisonOffset();
    // Outside the compared log the answer is -1, not its first or last row.
    if (index.isEmpty() || t < index.time(0) || t > index.time(index.size() - 1))
        return -1;
    return index.nearest(t);
}

qsizetype ChartPage::comparedCursorRow() const
{
    const qsizetype pos = d->plot->cursorPosition(FourBandPlot::Hover);
    if (pos < 0)
        return -1;
    const qsizetype compared = comparedPosition(d->plot->data().index().time(pos));
    return compared < 0 ? -1 : d->plot->comparisonData()->index().row(compared);
}

RangeStatistics ChartPage::comparedBandStatistics(int band) const
{
    ChartData *data = d->plot->comparisonData();
    const qsizetype a = d->plot->cursorPosition(FourBandPlot::CursorA);
    const qsizetype b = d->plot->cursorPosition(FourBandPlot::CursorB);
    if (!data || a < 0 || b < 0)
        return {};
    const TimeIndex &main = d->plot->data().index();
    const TimeIndex &index = data->index();
    if (index.isEmpty())
        return {};
    // The rows of the compared log between the two cursors' times, lined up by the offset.
    const double offset = d->plot->comparisonOffset();
    // Cursor A may stand after B, so the times are put in order.
    const double from = std::min(main.time(a), main.time(b)) - offset;
    const double to = std::max(main.time(a), main.time(b)) - offset;
    const qsizetype first = index.lowerBound(from);
    // Searching from the next double above the end keeps rows exactly at it: for times 0, 1, 2, 3
    // and a span of 1 to 2, first is 1 and last is 3 - 1 = 2.
    const qsizetype last = index.lowerBound(std::nextafter(to, 1e308)) - 1;
    // A span that falls between two rows, such as 1.2 to 1.8 there, gives first 2 and last 1.
    if (first > last)
        return {};
    return Impl::scaled(
        rangeStatistics(index, d->plot->comparisonTrace(band)->column(), first, last),
        d->scaleOf(band));
}

} // namespace tq
