// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/ChartPage.h"

#include "ui/main/ChartPageImpl.h"

#include "analysis/RowFilter.h"
#include "ui/common/PlotPicture.h"
#include "ui/main/MarkerPanel.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tq {

namespace {

// The value formats of the four traces, top band first.
const std::array<QString, kChartBands> kTraceFormats{
    QStringLiteral("00000"), QStringLiteral("0000"), QStringLiteral("00.00"),
    QStringLiteral("00.00")};

// The toolbar's own layout lowers its minimum height to its buttons; the chart toolbar keeps
// the fixed height of the window design.
class FixedHeightToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;
    // Both size hints and the setFixedHeight call in buildToolBar use this one value; they must
    // agree, or the layout would work with a different height from the one shown.
    static constexpr int kHeight = 33;
    QSize sizeHint() const override { return {QToolBar::sizeHint().width(), kHeight}; }
    QSize minimumSizeHint() const override
    {
        return {QToolBar::minimumSizeHint().width(), kHeight};
    }
};

} // namespace

// The plot is created first because the toolbar and the marker panel connect to it, and both of
// those must exist before the layout takes them in. The page owns d and deletes it in the
// destructor.
ChartPage::ChartPage(const LogTable &table, QWidget *parent) : QWidget(parent), d(new Impl(table))
{
    setObjectName(QStringLiteral("ChartPage"));
    d->ownPrompts.setParent(this);
    const QLocale locale;
    for (int b = 0; b < kChartBands; ++b)
        d->formats[std::size_t(b)] = NumberFormat(kTraceFormats[std::size_t(b)], locale);

    d->plot = new FourBandPlot(table, this);
    d->readout = new QLabel(this);
    d->readout->setObjectName(QStringLiteral("CursorReadout"));
    d->readout->setAccessibleDescription(tr("Cursor readout"));
    d->readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d->statistics = new QLabel(this);
    d->statistics->setObjectName(QStringLiteral("CursorStatistics"));
    d->statistics->setAccessibleDescription(tr("Statistics between cursors A and B"));
    d->statistics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until both cursors A and B are placed; updateStatistics shows and hides it.
    d->statistics->hide();
    d->filterSummary = new QLabel(this);
    d->filterSummary->setObjectName(QStringLiteral("ChartFilterSummary"));
    d->filterSummary->setAccessibleDescription(tr("Rows the analysis filter lets through"));
    d->filterSummary->hide();
    buildToolBar();
    buildKeys();
    buildMarkers();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(d->toolBar);
    auto *chartRow = new QHBoxLayout;
    chartRow->setSpacing(2);
    chartRow->addWidget(d->plot, 1);
    chartRow->addWidget(d->markers);
    // Kept so that addSidePanel can rearrange this row later.
    d->chartRow = chartRow;
    layout->addLayout(chartRow, 1);
    // The filter's count stands at the readout's right, where the shading it explains is read.
    auto *readoutRow = new QHBoxLayout;
    readoutRow->addWidget(d->readout, 1);
    readoutRow->addWidget(d->filterSummary);
    layout->addLayout(readoutRow);
    layout->addWidget(d->statistics);
    d->plot->installEventFilter(this);

    connect(d->plot, &FourBandPlot::hovered, this, &ChartPage::updateReadout);
    connect(d->plot, &FourBandPlot::clicked, this, &ChartPage::onChartClicked);
    // A table that changed under the chart is re-read before the next drawing; cursor
    // positions refer to the old rows, so they go.
    auto changed = [this] {
        d->plot->data().invalidate();
        d->plot->hideCursors();
        updateReadout();
        updateStatistics();
        d->plot->replot(QCustomPlot::rpQueuedReplot);
    };
    connect(&table, &LogTable::tableReset, this, changed);
    // Appended rows leave the existing cursors in place; the cached time order and block summaries
    // are dropped and a repaint is queued. Queued replots merge, so many small appends in a row do
    // not each cost a full drawing.
    connect(&table, &LogTable::rowsAppended, this, [this] {
        d->plot->data().invalidate();
        d->plot->replot(QCustomPlot::rpQueuedReplot);
    });
    // Gives the readout its "Time -" text before the first cursor appears.
    updateReadout();
}

ChartPage::~ChartPage()
{
    // The child widgets are deleted by the QWidget destructor, which runs after this body, so
    // their clean-up must not reach for d.
    delete d;
}

void ChartPage::setPrompts(Prompts &prompts)
{
    // Keeps only a pointer, so the object must outlive the page or be replaced before it goes.
    d->prompts = &prompts;
}

FourBandPlot *ChartPage::chart() const
{
    return d->plot;
}

// The first call builds the shared column; later calls just add to it. The stretch factors give a
// single panel two thirds of the height and the markers one third; with two panels the shares are
// 1, 2 and 2 fifths. The page becomes the panel's parent and so its owner.
void ChartPage::addSidePanel(QWidget *panel)
{
    if (!d->side) { // the markers move into a column that the panels share
        d->chartRow->removeWidget(d->markers);
        d->side = new QVBoxLayout;
        d->side->setSpacing(2);
        d->side->addWidget(d->markers, 1);
        d->chartRow->addLayout(d->side);
    }
    panel->setParent(this);
    d->side->addWidget(panel, 2);
}

MarkerPanel *ChartPage::markers() const
{
    return d->markers;
}

void ChartPage::buildMarkers()
{
    d->markers = new MarkerPanel(*d->plot, this);
    d->markers->setFixedWidth(170);
    // A marker holds a time, not a row, so the jump goes to the nearest recorded time. An empty
    // log has none, hence the test.
    connect(d->markers, &MarkerPanel::jumpRequested, this, [this](double time) {
        const TimeIndex &index = d->plot->data().index();
        if (!index.isEmpty())
            moveCursorTo(index.nearest(time));
    });
    auto *m = new QAction(this);
    m->setShortcut(QKeySequence(Qt::Key_M));
    // The key works only while the focus is in this page or one of its children, so typing an M
    // elsewhere in the window adds no marker.
    m->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m, &QAction::triggered, this, &ChartPage::addMarkerAtCursor);
    addAction(m);
    d->plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->plot, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The marker goes where the menu was asked for, or at the cursor outside the bands.
        const qsizetype pos = d->plot->positionAtPixel(at.x());
        QMenu menu(this);
        // The position is captured when the menu opens, because the pointer moves on to reach the
        // menu entry. A negative position means the click was outside the bands.
        menu.addAction(tr("Add &marker..."), this, [this, pos] {
            if (pos < 0) {
                addMarkerAtCursor();
                return;
            }
            d->plot->placeCursor(FourBandPlot::Hover, pos);
            updateReadout();
            d->markers->addMarker(d->plot->data().index().time(pos));
        });
        // exec blocks until the menu closes, so the menu can live on the stack.
        menu.exec(d->plot->mapToGlobal(at));
    });
}

void ChartPage::addMarkerAtCursor()
{
    // The empty case must leave first, since there would be no valid position to look a time up
    // with.
    const TimeIndex &index = d->plot->data().index();
    if (index.isEmpty())
        return;
    d->markers->addMarker(index.time(hoverOrCentre()));
}

// Builds the actions from left to right. It needs d->plot, which several actions connect to
// directly.
void ChartPage::buildToolBar()
{
    d->toolBar = new FixedHeightToolBar(this);
    d->toolBar->setObjectName(QStringLiteral("TeeCommander1"));
    d->toolBar->setAccessibleName(tr("Chart tools"));
    d->toolBar->setFixedHeight(FixedHeightToolBar::kHeight);
    d->toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    d->toolBar->setFocusPolicy(Qt::NoFocus);

    // Names the action and the button the toolbar made for it, the button with "Button" added, so
    // either can be found by object name. The tip also serves as the accessible name because the
    // button texts are short.
    auto add = [this](const QString &name, const QString &text, const QString &tip) {
        QAction *a = d->toolBar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(tip);
        if (QWidget *w = d->toolBar->widgetForAction(a)) {
            w->setObjectName(name + QStringLiteral("Button"));
            w->setAccessibleName(tip);
            w->setToolTip(tip);
        }
        return a;
    };
    // An action group is exclusive by default, so checking Pan unchecks Zoom and the reverse.
    auto *modes = new QActionGroup(this);
    QAction *zoom = add(QStringLiteral("ZoomAction"), tr("&Zoom"),
                        tr("Zoom: drag a rectangle over the chart to show that time range"));
    QAction *pan = add(QStringLiteral("PanAction"), tr("&Pan"),
                       tr("Pan: drag the chart left or right along the time axis"));
    for (QAction *a : {zoom, pan}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    // setChecked does not emit triggered, so this only marks the button and does not call setMode.
    // The mark has to match the mode the plot starts in.
    zoom->setChecked(true);
    connect(zoom, &QAction::triggered, this,
            [this] { d->plot->setMode(FourBandPlot::Mode::Zoom); });
    connect(pan, &QAction::triggered, this, [this] { d->plot->setMode(FourBandPlot::Mode::Pan); });
    QAction *reset = add(QStringLiteral("ResetViewAction"), tr("&Reset view"),
                         tr("Reset view: show the whole log"));
    connect(reset, &QAction::triggered, d->plot, &FourBandPlot::resetView);
    d->toolBar->addSeparator();
    QAction *a = add(QStringLiteral("CursorAAction"), tr("Cursor &A"),
                     tr("Cursor A: place cursor A at the cursor (key A, or Shift+click)"));
    connect(a, &QAction::triggered, this, [this] { placeAtCursor(FourBandPlot::CursorA); });
    QAction *b = add(QStringLiteral("CursorBAction"), tr("Cursor &B"),
                     tr("Cursor B: place cursor B at the cursor (key B, or Ctrl+click)"));
    connect(b, &QAction::triggered, this, [this] { placeAtCursor(FourBandPlot::CursorB); });
    QAction *clear = add(QStringLiteral("ClearCursorsAction"), tr("C&lear A/B"),
                         tr("Clear cursors A and B (Delete)"));
    connect(clear, &QAction::triggered, this, &ChartPage::clearAB);
    d->toolBar->addSeparator();
    QAction *copy = add(QStringLiteral("CopyPictureAction"), tr("C&opy"),
                        tr("Copy the chart picture to the clipboard"));
    connect(copy, &QAction::triggered, this, &ChartPage::copyPicture);
    QAction *save = add(QStringLiteral("SavePictureAction"), tr("&Save picture..."),
                        tr("Save the chart picture as PNG, PDF or SVG"));
    connect(save, &QAction::triggered, this, &ChartPage::savePicture);
    QAction *print = add(QStringLiteral("PrintAction"), tr("Pri&nt..."), tr("Print the chart"));
    connect(print, &QAction::triggered, this, &ChartPage::printChart);
    d->toolBar->addSeparator();
    QAction *compare = add(QStringLiteral("CompareAction"), tr("Compare &with..."),
                           tr("Compare with another log, drawn dashed in the same bands"));
    connect(compare, &QAction::triggered, this, [this] {
        // A set chooseComparisonFile replaces the file dialog; in both cases an empty path means
        // that nothing was chosen.
        const QString path =
            chooseComparisonFile
                ? chooseComparisonFile()
                : QFileDialog::getOpenFileName(this, tr("Compare with"), QString(),
                                               tr("Logs (*.TLG *.tlg *.csv *.txt *.msl *.tsv)"));
        if (!path.isEmpty())
            compareWith(path);
    });
    d->offsetBox = new QDoubleSpinBox(d->toolBar);
    d->offsetBox->setObjectName(QStringLiteral("ComparisonOffset"));
    d->offsetBox->setAccessibleName(tr("Comparison time offset in seconds"));
    d->offsetBox->setToolTip(
        tr("Time offset of the compared log, in seconds (or [ and ] on the chart, or Alt+drag)"));
    d->offsetBox->setRange(-1e6, 1e6);
    d->offsetBox->setDecimals(3);
    d->offsetBox->setSingleStep(0.1);
    d->offsetBox->setSuffix(tr(" s"));
    // A widget in a toolbar is shown and hidden through the action addWidget returns, not through
    // the widget itself, so that action is kept.
    d->offsetField = d->toolBar->addWidget(d->offsetBox);
    d->offsetField->setObjectName(QStringLiteral("ComparisonOffsetAction"));
    d->offsetField->setVisible(false);
    // Typing sets the offset as it goes; writing the value back into the field while the user
    // types would reformat the text under the cursor and lose the digits after it.
    connect(d->offsetBox, &QDoubleSpinBox::valueChanged, this, &ChartPage::showComparisonOffset);
    d->removeCompare = add(QStringLiteral("RemoveComparisonAction"), tr("Remove comparison"),
                           tr("Remove the compared log from the chart"));
    d->removeCompare->setVisible(false);
    connect(d->removeCompare, &QAction::triggered, this, &ChartPage::removeComparison);
    connect(d->plot, &FourBandPlot::comparisonOffsetDragged, this, [this](double v) {
        // Blocks valueChanged, so a drag on the chart does not return through showComparisonOffset
        // as if it had been typed. The texts are therefore refreshed here by hand.
        QSignalBlocker block(d->offsetBox);
        d->offsetBox->setValue(v);
        updateReadout();
        updateStatistics();
    });
}

// Takes one byte per row, non-zero for a row that passes; an empty vector means no filter. For 1,
// 0, 1, 1 the summary counts 3 of 4. The bytes stay in d because bandStatistics leaves out the
// same rows the plot shades, so the statistics must be updated after the change.
void ChartPage::setRowFilter(std::vector<std::uint8_t> pass)
{
    d->pass = std::move(pass);
    d->plot->setShadedRows(d->pass);
    if (d->pass.empty()) {
        d->filterSummary->hide();
    } else {
        RowMask mask;
        mask.total = qsizetype(d->pass.size());
        mask.passed = qsizetype(
            std::count_if(d->pass.begin(), d->pass.end(), [](std::uint8_t p) { return p != 0; }));
        d->filterSummary->setText(filterSummary(mask));
        d->filterSummary->show();
    }
    updateStatistics();
}

// Turns a list of row numbers into one byte per record. With 5 records, rows 1, 3 and 7 give 0, 1,
// 0, 1, 0: row 7 lies outside the table and is skipped. An empty list passes on an empty vector,
// which clears the highlight.
void ChartPage::highlightRows(const std::vector<qsizetype> &rows)
{
    std::vector<std::uint8_t> bytes;
    if (!rows.empty()) {
        bytes.assign(std::size_t(d->table.recordCount()), 0);
        for (qsizetype row : rows) {
            if (row >= 0 && row < qsizetype(bytes.size()))
                bytes[std::size_t(row)] = 1;
        }
    }
    d->plot->setHighlightedRows(std::move(bytes));
}

void ChartPage::setAirFuelScale(double scale)
{
    d->airFuelScale = scale;
    applyScales();
    updateReadout();
    updateStatistics();
}

// Sets the same factor on a band's own trace and on the compared one, so that both lines stay
// comparable on one axis. The compared trace is tested for null, as there need not be one.
void ChartPage::applyScales()
{
    for (int b = 0; b < kChartBands; ++b) {
        d->plot->trace(b)->setValueScale(d->scaleOf(b));
        if (ChannelTrace *t = d->plot->comparisonTrace(b))
            t->setValueScale(d->scaleOf(b));
    }
    d->plot->replot(QCustomPlot::rpQueuedReplot);
}

// Shows one of the built-in channels in a band; a band or entry out of range changes nothing. The
// trace is set up first, then the comparison is brought in line with it, and only then are the
// scales applied, because applyScales also covers the comparison trace. The texts come last, when
// format, unit and scale are all in place.
void ChartPage::ApplyChannel(int band, int entry, ChannelRange range)
{
    if (band < 0 || band >= kChartBands || !isChartChannel(entry))
        return;
    d->channels[std::size_t(band)] = entry;
    ChannelTrace *trace = d->plot->trace(band);
    // The trace takes its field by name, so a table of another layout shows what it has.
    const QString name = LogTable::dataLogFields().at(chartChannelField(entry)).name;
    trace->setField(d->table.fieldIndex(name));
    trace->setName(chartChannelNames().at(entry));
    setBandUnit(band, chartChannelUnit(entry, d->units));
    // Resets the format too, since a derived channel shown here before may have left its own
    // pattern.
    d->formats[std::size_t(band)] = NumberFormat(kTraceFormats[std::size_t(band)], QLocale());
    d->plot->syncComparisonTraces();
    applyScales();
    setBandRange(band, range);
    updateReadout();
    updateStatistics();
}

// Does for a derived column what ApplyChannel does for a built-in one, in the same order. The
// column comes as a function that the trace calls when it needs the data, so whatever that
// function captures must live as long as the trace uses it.
void ChartPage::applyDerivedChannel(int band, int index, const QString &title, ChannelRange range,
                                    const QString &pattern, std::function<ChannelColumn()> column,
                                    const QString &unit)
{
    if (band < 0 || band >= kChartBands || index < 0)
        return;
    // Derived channels are numbered after the built-in ones, so index 0 is stored as
    // kChartChannels. This lets one integer per band tell both sorts apart, which setUnits relies
    // on.
    d->channels[std::size_t(band)] = kChartChannels + index;
    ChannelTrace *trace = d->plot->trace(band);
    trace->setColumnSource(std::move(column));
    trace->setName(title);
    setBandUnit(band, unit);
    d->formats[std::size_t(band)] =
        NumberFormat(pattern.isEmpty() ? kDefaultDisplayPattern : QStringView(pattern), QLocale());
    d->plot->syncComparisonTraces();
    applyScales();
    setBandRange(band, range);
    updateReadout();
    updateStatistics();
}

// Checks the band through at, which throws on a bad index before the axis is touched.
void ChartPage::setBandRange(int band, ChannelRange range)
{
    d->ranges.at(std::size_t(band)) = range;
    d->plot->valueAxis(band)->setRange(range.minimum, range.maximum);
    d->plot->replot(QCustomPlot::rpQueuedReplot);
}

// Relabels the bands that show a built-in channel and then rewrites both texts, because the
// readout and the statistics carry units as well.
void ChartPage::setUnits(const DisplayUnits &units)
{
    d->units = units;
    for (int b = 0; b < kChartBands; ++b) {
        const int entry = d->channels[std::size_t(b)];
        if (isChartChannel(entry)) // a math channel keeps the unit it was given
            setBandUnit(b, chartChannelUnit(entry, units));
    }
    d->plot->replot(QCustomPlot::rpQueuedReplot);
    updateReadout();
    updateStatistics();
}

QString ChartPage::bandUnit(int band) const
{
    return d->bandUnits.at(std::size_t(band));
}

void ChartPage::setBandUnit(int band, const QString &unit)
{
    // The Part gives the bands' axes no title: the unit stands there alone, in the band's colour.
    d->bandUnits[std::size_t(band)] = unit;
    // The stored text and the axis label are set together, so bandUnit reports what the axis
    // shows.
    d->plot->valueAxis(band)->setLabel(unit);
}

ChannelRange ChartPage::bandRange(int band) const
{
    return d->ranges.at(std::size_t(band));
}

// A result of kChartChannels or more stands for a derived channel; subtracting kChartChannels
// gives the index passed to applyDerivedChannel.
int ChartPage::bandChannel(int band) const
{
    return d->channels.at(std::size_t(band));
}

QString ChartPage::traceTitle(int band) const
{
    return d->plot->trace(band)->name();
}

// Used when the table holds a different log. The cached index is dropped first, so that resetView
// works from the new times. The signal goes out last, when listeners find cursors, view and texts
// already in their new state.
void ChartPage::refreshData()
{
    d->plot->data().invalidate();
    d->plot->hideCursors();
    d->plot->setHighlightedRows({}); // rows picked in another log's table mean nothing here
    d->plot->resetView();
    updateReadout();
    updateStatistics();
    emit dataRefreshed();
}

// Rows are numbered in table order and cursor positions in time order, so the row is translated
// first. A row without a position gives a negative value, and the readout then falls back to "Time
// -".
void ChartPage::selectRow(qsizetype row)
{
    const TimeIndex &index = d->plot->data().index();
    const qsizetype pos = index.positionOfRow(row);
    d->plot->placeCursor(FourBandPlot::Hover, pos);
    if (pos >= 0) {
        // Bring a row outside the zoomed range into view, keeping the zoom.
        const QCPRange view = d->plot->timeAxis(0)->range();
        const double t = index.time(pos);
        if (!view.contains(t)) {
            // Centres the view on the row at an unchanged width: a view of 10 to 20 s and a row at
            // 42 s give 37 to 47 s.
            d->plot->timeAxis(0)->setRange(t - view.size() / 2, t + view.size() / 2);
            d->plot->replot(QCustomPlot::rpQueuedReplot);
        }
    }
    updateReadout();
}

// Returns false, leaving the outputs untouched, when there is no time range or the view covers the
// whole log. Otherwise the view is cut to the log: with a log of 0 to 100 s and a view of -5 to 40
// s the result is 0 to 40 s. Either pointer may be null.
bool ChartPage::zoomedTimeRange(double *from, double *to) const
{
    QCPRange full;
    if (!d->plot->fullTimeRange(&full))
        return false;
    const QCPRange view = d->plot->timeAxis(0)->range();
    if (view.lower <= full.lower && view.upper >= full.upper)
        return false;
    if (from)
        *from = std::max(view.lower, full.lower);
    if (to)
        *to = std::min(view.upper, full.upper);
    return true;
}

qsizetype ChartPage::cursorRow() const
{
    return d->rowAt(FourBandPlot::Hover);
}

qsizetype ChartPage::cursorARow() const
{
    return d->rowAt(FourBandPlot::CursorA);
}

qsizetype ChartPage::cursorBRow() const
{
    return d->rowAt(FourBandPlot::CursorB);
}

// Takes a table row, unlike the plot, which wants a position in time order. The statistics depend
// on both cursors and are updated at once.
void ChartPage::placeCursorA(qsizetype row)
{
    d->plot->placeCursor(FourBandPlot::CursorA, d->plot->data().index().positionOfRow(row));
    updateStatistics();
}

void ChartPage::placeCursorB(qsizetype row)
{
    d->plot->placeCursor(FourBandPlot::CursorB, d->plot->data().index().positionOfRow(row));
    updateStatistics();
}

// Returns an empty result unless both cursors are placed. The statistics are computed on the
// recorded values and scaled afterwards, so they match the drawn line: at a scale of 1/14.7 a
// recorded minimum of 14.7 becomes 1.0. Rows the filter stops are passed along in d->pass.
RangeStatistics ChartPage::bandStatistics(int band) const
{
    const qsizetype a = d->plot->cursorPosition(FourBandPlot::CursorA);
    const qsizetype b = d->plot->cursorPosition(FourBandPlot::CursorB);
    if (a < 0 || b < 0)
        return {};
    return Impl::scaled(
        rangeStatistics(d->plot->data().index(), d->plot->trace(band)->column(), a, b, d->pass),
        d->scaleOf(band));
}

// Writes the time and each band's value at the hover cursor on one line. It pulls everything from
// the current state, so it has to be called after any change of cursor, channel, unit, scale or
// table.
void ChartPage::updateReadout()
{
    const qsizetype pos = d->plot->cursorPosition(FourBandPlot::Hover);
    if (pos < 0) {
        d->readout->setText(tr("Time -"));
        return;
    }
    const TimeIndex &index = d->plot->data().index();
    const qsizetype row = index.row(pos);
    QString text = tr("Time %1").arg(generalText(index.time(pos)));
    // Looked up once for all bands, since the matching row of the compared log depends on the time
    // and not on the channel. A negative row means it has none there.
    const qsizetype other = comparedCursorRow();
    for (int b = 0; b < kChartBands; ++b) {
        QString values = d->formatValue(b, row);
        // Tracks whether at least one of the two logs has a value; the unit is added once, after
        // both numbers.
        bool any = row >= 0 && !d->plot->trace(b)->column().isNull(row);
        if (comparing()) { // the compared log's value at the same time, beside it
            const ChannelColumn &theirs = d->plot->comparisonTrace(b)->column();
            values += QStringLiteral(" | %1").arg(d->formatValue(theirs, b, other));
            any = any || (other >= 0 && !theirs.isNull(other));
        }
        // A unit beside no value at all would only add noise.
        text += QStringLiteral("   %1 %2")
                    .arg(traceTitle(b), any ? d->withBandUnit(b, values) : values);
    }
    d->readout->setText(text);
}

// Writes one line per band for the stretch between A and B, and hides the label as soon as either
// cursor is missing.
void ChartPage::updateStatistics()
{
    if (d->plot->cursorPosition(FourBandPlot::CursorA) < 0 ||
        d->plot->cursorPosition(FourBandPlot::CursorB) < 0) {
        d->statistics->clear();
        d->statistics->hide();
        return;
    }
    QStringList lines;
    for (int b = 0; b < kChartBands; ++b) {
        const RangeStatistics s = bandStatistics(b);
        const NumberFormat &f = d->formats[std::size_t(b)];
        // Both texts go into a single arg call, which fills the places in one pass, so a channel
        // title that itself contains "%2" is left as it is.
        QString line = tr("%1: A to B %2 s").arg(traceTitle(b), generalText(s.timeSpan));
        // Without any value in the stretch, minimum, maximum and mean would have no meaning, so
        // the line says so instead of printing numbers.
        if (s.values > 0)
            line += d->withBandUnit(
                b, tr(", min %1, max %2, mean %3")
                       .arg(f.format(s.minimum), f.format(s.maximum), f.format(s.mean)));
        else
            line += tr(", no values");
        if (comparing()) {
            // The compared log is tested for values separately, because it can have some where
            // this log has none, and the reverse. Both use the band's number format.
            const RangeStatistics c = comparedBandStatistics(b);
            line += c.values > 0
                        ? d->withBandUnit(b, tr("  |  compared: min %1, max %2, mean %3")
                                                 .arg(f.format(c.minimum), f.format(c.maximum),
                                                      f.format(c.mean)))
                        : tr("  |  compared: no values");
        }
        lines << line;
    }
    d->statistics->setText(lines.join(u'\n'));
    d->statistics->show();
}

void ChartPage::copyPicture()
{
    QGuiApplication::clipboard()->setPixmap(d->plot->toPixmap());
}

void ChartPage::savePicture()
{
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, tr("Save picture"), QStringLiteral("chart.png"), plotPictureFilters(), &filter);
    if (path.isEmpty())
        return;
    // A name without a suffix gets one from the chosen filter: "run" with the PDF filter becomes
    // "run.pdf". A name such as "run.1" already has the suffix "1" and is left unchanged.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.contains(u"pdf") ? u".pdf" : filter.contains(u"svg") ? u".svg" : u".png";
    QString error;
    // The picture takes the plot's present size on the screen; a failure is shown to the user
    // through the prompts.
    if (!d->plot->savePicture(path, d->plot->size(), &error))
        d->prompts->notice(error);
}

// Draws the plot at its screen size and enlarges the painter, so the print keeps the proportions
// seen in the window.
void ChartPage::printChart()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Created only after the dialog is accepted, because starting a painter on a printer begins
    // the print job with the settings chosen by then.
    QCPPainter painter(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // At least 1 in each direction, so that the divisions below cannot divide by zero.
    const int w = std::max(1, d->plot->width()), h = std::max(1, d->plot->height());
    // The smaller factor makes both sides fit. A plot of 1000 by 500 on a page of 4000 by 3000
    // allows 4 and 6; taking 4 prints it at 4000 by 2000.
    const double scale = std::min(page.width() / w, page.height() / h);
    painter.scale(scale, scale);
    d->plot->toPainter(&painter, w, h);
}

} // namespace tq
