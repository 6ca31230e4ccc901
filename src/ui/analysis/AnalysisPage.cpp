// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/AnalysisPage.h"

#include "analysis/Expression.h"
#include "analysis/MathChannels.h"
#include "analysis/TableText.h"
#include "chart/ChartChannels.h"
#include "common/AirFuel.h"
#include "ui/analysis/BinnedTableModel.h"
#include "ui/analysis/ColourLegend.h"
#include "ui/analysis/ScatterPlottable.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <tuple>

namespace tq {

namespace {
// Builds a page that bins log rows into a table of cells and draws the same rows as a scatter, or
// as bars when there is no Y channel. Changes to the controls end in recompute(), which turns the
// filter into a row mask, redraws the scatter, checks the bins and then fills the table, legend
// and summary. m_mask and m_setup keep the last mask and setup that passed, for picking rows
// later. While m_filling is set, channelsChanged() and recompute() return at once, so several
// controls can be changed as one step.
QString edgesText(const std::vector<double> &edges)
{
    QStringList parts;
    for (double e : edges)
        parts << shortestNumber(e);
    return parts.join(u',');
}

QLabel *buddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}
} // namespace

AnalysisPage::AnalysisPage(MathChannels &channels, const ChannelRanges &ranges, QWidget *parent)
    : QWidget(parent), m_channels(channels), m_shown(channels), m_ranges(ranges)
{
    setObjectName(QStringLiteral("AnalysisPage"));
    auto combo = [this](const char *name, const QString &a11y) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setAccessibleName(a11y);
        return c;
    };
    m_x = combo("AnalysisXCombo", tr("X channel"));
    m_y = combo("AnalysisYCombo", tr("Y channel"));
    m_z = combo("AnalysisZCombo", tr("Z channel"));
    m_stat = combo("AnalysisStatCombo", tr("Statistic"));
    // The enum value goes along as item data: setStatistic() finds the item by it and recompute()
    // casts it back, so the order of the items is free to change.
    for (TableStatistic s : {TableStatistic::Mean, TableStatistic::Min, TableStatistic::Max,
                             TableStatistic::Count, TableStatistic::Std})
        m_stat->addItem(statisticName(s), int(s));
    m_minHits = new QSpinBox(this);
    m_minHits->setObjectName(QStringLiteral("AnalysisMinHits"));
    m_minHits->setAccessibleName(tr("Minimum hits per cell"));
    m_minHits->setRange(1, 1000000);
    m_minHits->setValue(TableSetup{}.minHits);
    auto edit = [this](const char *name, const QString &a11y) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(a11y);
        return e;
    };
    m_xBins = edit("AnalysisXBins", tr("X bin edges"));
    m_yBins = edit("AnalysisYBins", tr("Y bin edges"));
    m_xBins->setToolTip(tr("Edges E1,E2,... or FROM:TO:STEP"));
    m_yBins->setToolTip(m_xBins->toolTip());
    m_filter = edit("AnalysisFilter", tr("Row filter"));
    m_filter->setPlaceholderText(tr("e.g. TPS > 5 && WTemp > 70 && abs(ddt(TPS)) < 50"));
    m_filterError = new QLabel(this);
    m_filterError->setObjectName(QStringLiteral("AnalysisFilterError"));
    m_filterError->setStyleSheet(QStringLiteral("color: red"));
    m_filterError->hide();
    m_binsError = new QLabel(this);
    m_binsError->setObjectName(QStringLiteral("AnalysisBinsError"));
    m_binsError->setStyleSheet(QStringLiteral("color: red"));
    m_binsError->setWordWrap(true);
    m_binsError->hide();
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("AnalysisSummary"));
    m_mathButton = new QPushButton(tr("Math c&hannels..."), this);
    m_mathButton->setObjectName(QStringLiteral("MathChannelsButton"));

    auto *controls = new QGridLayout;
    controls->addWidget(buddyLabel(tr("X"), m_x, this), 0, 0);
    controls->addWidget(m_x, 0, 1);
    controls->addWidget(buddyLabel(tr("Y"), m_y, this), 0, 2);
    controls->addWidget(m_y, 0, 3);
    controls->addWidget(buddyLabel(tr("Z"), m_z, this), 0, 4);
    controls->addWidget(m_z, 0, 5);
    controls->addWidget(buddyLabel(tr("Statistic"), m_stat, this), 0, 6);
    controls->addWidget(m_stat, 0, 7);
    controls->addWidget(buddyLabel(tr("Min. hits"), m_minHits, this), 0, 8);
    controls->addWidget(m_minHits, 0, 9);
    controls->addWidget(buddyLabel(tr("X bins"), m_xBins, this), 1, 0);
    controls->addWidget(m_xBins, 1, 1, 1, 3);
    controls->addWidget(buddyLabel(tr("Y bins"), m_yBins, this), 1, 4);
    controls->addWidget(m_yBins, 1, 5, 1, 3);
    controls->addWidget(m_mathButton, 1, 8, 1, 2);
    controls->addWidget(m_binsError, 2, 1, 1, 7);
    controls->addWidget(buddyLabel(tr("Filter"), m_filter, this), 3, 0);
    controls->addWidget(m_filter, 3, 1, 1, 7);
    controls->addWidget(m_summary, 3, 8, 1, 2);
    controls->addWidget(m_filterError, 4, 1, 1, 9);

    m_model = new BinnedTableModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("AnalysisTable"));
    m_view->setAccessibleName(tr("Table of the Z channel per X and Y cell"));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->horizontalHeader()->setDefaultSectionSize(52);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->installEventFilter(this);
    connect(m_view, &QTableView::clicked, this,
            [this](const QModelIndex &i) { chooseCell(i.column(), i.row()); });
    m_legend = new ColourLegend(this);
    m_legend->setObjectName(QStringLiteral("AnalysisTableLegend"));
    auto *tableSide = new QWidget(this);
    auto *tableLayout = new QVBoxLayout(tableSide);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(m_view, 1);
    tableLayout->addWidget(m_legend);

    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("AnalysisScatter"));
    m_plot->setAccessibleName(tr("Scatter of X against Y coloured by Z"));
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->setNotAntialiasedElements(QCP::aeAll);
    m_points = new ScatterPlottable(m_plot->xAxis, m_plot->yAxis);
    // Without a Y channel the table is a histogram, and so is the plot: a bar per X cell.
    m_bars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    // The width is in X axis units, so a bar keeps covering its cell when the plot is zoomed;
    // updateBars() works the width out from the bin edges.
    m_bars->setWidthType(QCPBars::wtPlotCoords);
    m_bars->setPen(QPen(QColor(40, 70, 140)));
    m_bars->setBrush(QColor(110, 150, 220));
    m_bars->setVisible(false);
    m_colourScale = new QCPColorScale(m_plot);
    m_colourScale->setGradient(ScatterPlottable::colourGradient());
    m_colourScale->setBarWidth(10);
    m_colourScale->setRangeDrag(false);
    m_colourScale->setRangeZoom(false);
    m_plot->plotLayout()->addElement(0, 1, m_colourScale);
    m_plot->addLayer(QStringLiteral("current"), m_plot->layer(QStringLiteral("main")),
                     QCustomPlot::limAbove);
    // A buffered layer can be redrawn alone, which lets setCurrentRow() move the marker without
    // painting the points again.
    m_plot->layer(QStringLiteral("current"))->setMode(QCPLayer::lmBuffered);
    m_current = new QCPItemTracer(m_plot);
    m_current->setLayer(QStringLiteral("current"));
    m_current->setStyle(QCPItemTracer::tsCircle);
    m_current->setSize(14);
    m_current->setPen(QPen(Qt::black, 2));
    m_current->setSelectable(false);
    m_current->setVisible(false);
    connect(m_plot, &QCustomPlot::mouseRelease, this, &AnalysisPage::scatterClicked);
    connect(m_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent *event) {
        const QString text = scatterPointText(event->position());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPosition().toPoint(), text, m_plot);
    });

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("AnalysisSplitter"));
    split->addWidget(tableSide);
    split->addWidget(m_plot);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({600, 400});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(split, 1);

    // Filled before the signals below are connected. X and Y go to channelsChanged() because a new
    // channel there brings new bins; the other inputs leave the bins alone and go straight to
    // recompute().
    fillLists();
    for (QComboBox *c : {m_x, m_y})
        connect(c, &QComboBox::currentIndexChanged, this, &AnalysisPage::channelsChanged);
    for (QComboBox *c : {m_z, m_stat})
        connect(c, &QComboBox::currentIndexChanged, this, &AnalysisPage::recompute);
    connect(m_minHits, &QSpinBox::valueChanged, this, &AnalysisPage::recompute);
    for (QLineEdit *e : {m_xBins, m_yBins, m_filter})
        connect(e, &QLineEdit::textChanged, this, &AnalysisPage::recompute);
    connect(m_mathButton, &QPushButton::clicked, this, &AnalysisPage::mathChannelsRequested);
    connect(&m_channels, &MathChannels::definitionsChanged, this, [this] {
        fillLists();
        recompute();
    });
    connect(&m_channels, &MathChannels::valuesReset, this, &AnalysisPage::recompute);
    connect(&m_channels, &MathChannels::rowsComputed, this, &AnalysisPage::recompute);
    // Comes last because it leads to the first recompute(), which uses the widgets, the model and
    // the plot items made above.
    setChannels(QStringLiteral("RPM"), QStringLiteral("Pressure"), QStringLiteral("FR1"));
}

AnalysisPage::~AnalysisPage()
{
    // The child widgets still exist here, since QWidget deletes them after this body has run, so
    // m_plot can still be asked whether it holds the scale.
    if (!m_plot->plotLayout()->hasElement(0, 1))
        delete m_colourScale; // taken out of the layout, which would have deleted it
}

// Rebuilds the three channel lists and puts each back on the channel it had. It clears m_filling
// at its end and does not recompute, so callers do that themselves afterwards.
void AnalysisPage::fillLists()
{
    // Kept by channel, not by text: a channel's shown name changes with the air/fuel display.
    const int x = channelOf(m_x), y = channelOf(m_y), z = channelOf(m_z);
    m_filling = true;
    for (QComboBox *c : {m_x, m_y, m_z}) {
        c->clear();
        // X must have a channel; Y and Z may go without, which the item data -1 stands for.
        if (c != m_x)
            c->addItem(tr("(none)"), -1);
        for (int ch = 0; ch < m_shown.channelCount(); ++ch) {
            // Channels that are not numeric are left out, so an item's position is not its channel
            // number. With channels 0 and 2 numeric and 1 not, the second item of X carries 2.
            if (m_shown.isNumeric(ch))
                c->addItem(m_shown.displayName(ch), ch);
        }
    }
    for (auto [list, ch] : {std::pair{m_x, x}, std::pair{m_y, y}, std::pair{m_z, z}}) {
        // A channel that is no longer listed gives -1 here, and the list stays on its first item,
        // which the combo box selected by itself when it was added.
        const int item = list->findData(ch);
        if (item >= 0)
            list->setCurrentIndex(item);
    }
    m_filling = false;
}

int AnalysisPage::channelOf(const QComboBox *list) const
{
    // An empty list has no current data, and toInt() would turn that into 0, a real channel
    // number; -1 says there is none.
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

// Selects the channels by name, with an empty name meaning none. A name without a matching item
// selects the first one: the first numeric channel for X, "(none)" for Y and Z.
void AnalysisPage::setChannels(const QString &x, const QString &y, const QString &z)
{
    m_filling = true;
    for (auto [list, name] : {std::pair{m_x, x}, std::pair{m_y, y}, std::pair{m_z, z}}) {
        const int ch = name.isEmpty() ? -1 : m_shown.indexOf(name);
        const int item = list->findData(ch);
        list->setCurrentIndex(item >= 0 ? item : 0);
    }
    m_filling = false;
    // Called by hand because the lists' own signals were held back. It runs even when the
    // selection is the same as before, so the bins go back to their defaults.
    channelsChanged();
}

void AnalysisPage::setFilter(const QString &formula)
{
    // The edit's textChanged signal does the recompute; setting the text it already has changes
    // nothing and computes nothing.
    m_filter->setText(formula);
}

void AnalysisPage::setStatistic(TableStatistic statistic)
{
    m_stat->setCurrentIndex(m_stat->findData(int(statistic)));
}

void AnalysisPage::channelsChanged()
{
    if (m_filling)
        return;
    // New channels bring their default bins; the user edits them from there.
    m_filling = true;
    const int x = channelOf(m_x), y = channelOf(m_y);
    // The default text is remembered beside the field, so that keepBins() can later tell bins the
    // user has edited from untouched ones.
    m_xDefault = x < 0 ? QString() : edgesText(defaultEdges(m_shown, x, m_ranges));
    m_yDefault = y < 0 ? QString() : edgesText(defaultEdges(m_shown, y, m_ranges));
    m_xBins->setText(m_xDefault);
    m_yBins->setText(m_yDefault);
    m_yBins->setEnabled(y >= 0);
    // Cleared before recompute(), which would otherwise return without doing anything.
    m_filling = false;
    recompute();
}

// Each scale is the factor from the old shown unit to the new one, 1 when the unit stays the same.
void AnalysisPage::keepBins(double xScale, double yScale)
{
    // Edges the user typed stay; shown in another unit (AFR and lambda) they are converted, so
    // that they hold the same rows. Bins still at their defaults follow the new defaults.
    m_filling = true;
    const int x = channelOf(m_x), y = channelOf(m_y);
    for (auto [edit, channel, scale, fallback] : {std::tuple{m_xBins, x, xScale, &m_xDefault},
                                                  std::tuple{m_yBins, y, yScale, &m_yDefault}}) {
        // Without a channel there are no default bins to work out, so the field and its remembered
        // default stay as they are.
        if (channel < 0)
            continue;
        const QString fresh = edgesText(defaultEdges(m_shown, channel, m_ranges));
        std::vector<double> edges;
        QString unused;
        // Compared with the old default, which is replaced only at the end of the loop body.
        if (edit->text() == *fallback) {
            // Text that does not parse is left as typed, for recompute() to report. Bins typed as
            // FROM:TO:STEP come back from a conversion as a plain list of edges.
            edit->setText(fresh);
        } else if (scale != 1.0 && parseEdges(edit->text(), &edges, &unused)) {
            // Twelve digits drop the noise of the multiplication: 0.1 * 3 gives
            // 0.30000000000000004, which becomes 0.3 in the field.
            for (double &e : edges)
                e = QString::number(e * scale, 'g', 12).toDouble();
            edit->setText(edgesText(edges));
        }
        *fallback = fresh;
    }
    m_filling = false;
    recompute();
}

void AnalysisPage::recompute()
{
    if (m_filling)
        return;
    // The filter first: a formula that does not compile turns the field red and says why.
    ExpressionError error;
    RowMask mask;
    if (!evaluateFilter(m_filter->text(), m_channels, &mask, &error)) {
        m_filter->setStyleSheet(QStringLiteral("background: #ffd0d0"));
        m_filterError->setText(error.message);
        m_filterError->show();
        // The mask, table and plot of the last formula that compiled stay as they were while the
        // user is still typing.
        return;
    }
    m_filter->setStyleSheet(QString());
    m_filterError->hide();
    // Compared before the move below empties `mask`. The signal goes out only when a different set
    // of rows passes, and after m_mask is set, so a receiver already finds the new mask here.
    const bool changed = mask.pass != m_mask.pass;
    m_mask = std::move(mask);
    if (changed)
        emit filterChanged();

    TableSetup setup;
    setup.x = channelOf(m_x);
    setup.y = channelOf(m_y);
    setup.z = channelOf(m_z);
    // The scatter needs no bins: it is drawn even while the table's setup does not check.
    updateScatter(setup.x, setup.y, setup.z);
    setup.statistic = TableStatistic(m_stat->currentData().toInt());
    setup.minHits = m_minHits->value();
    // Bins are checked before anything of their size is allocated; what is wrong with them is
    // said under their fields.
    QString problem;
    // The checks run in turn and stop at the first that fails, so `problem` holds the first thing
    // wrong. Y edges are read only when there is a Y channel.
    bool ok = parseEdges(m_xBins->text(), &setup.xEdges, &problem);
    if (ok && setup.y >= 0)
        ok = parseEdges(m_yBins->text(), &setup.yEdges, &problem);
    if (ok)
        ok = checkTableBins(setup, &problem);
    // Set before checkTableSetup(), so that only bin problems appear under the bin fields; a
    // problem with the rest of the setup is shown in the summary alone.
    m_binsError->setText(ok ? QString() : problem);
    m_binsError->setVisible(!ok);
    if (ok)
        ok = checkTableSetup(m_shown, setup, &problem);
    if (!ok) {
        m_summary->setText(problem);
        m_model->setTable({}, setup, 0, 1);
        return;
    }
    // Stored only once the checks have passed, so chooseCell() looks up rows by the edges the
    // table was computed with.
    m_setup = setup;
    const BinnedTable table = computeTable(m_shown, setup, &m_mask);
    ChannelSource::Range zRange{0, 1};
    if (setup.z >= 0)
        zRange = channelRange(m_shown, setup.z, m_ranges);
    // Counts are coloured from 0 to the fullest cell instead of over Z's range: cells of 3, 17 and
    // 40 give 0 to 40. Starting at 1 keeps the range from being empty when no cell has rows.
    if (setup.statistic == TableStatistic::Count || setup.z < 0) {
        double most = 1;
        for (const TableCell &c : table.cells)
            most = std::max(most, double(c.count));
        zRange = {0, most};
    }
    m_model->setTable(table, setup, zRange.minimum, zRange.maximum);
    const QString coloured =
        setup.statistic == TableStatistic::Count || setup.z < 0
            ? tr("count")
            : m_shown.displayName(setup.z) + u' ' + statisticName(setup.statistic);
    // Colours are asked of the model, so the legend and the table's cells cannot disagree.
    m_legend->setScale([this](double v) { return m_model->colourOf(v); }, zRange.minimum,
                       zRange.maximum, coloured);
    m_summary->setText(
        filterSummary(m_mask) +
        tr("; %1 outside the cells, %2 with a null").arg(table.outside).arg(table.nulls));
    if (setup.y < 0)
        updateBars(table, setup,
                   setup.statistic == TableStatistic::Count || setup.z < 0
                       ? coloured
                       : axisTitle(setup.z, statisticName(setup.statistic)));
}

void AnalysisPage::updateBars(const BinnedTable &table, const TableSetup &setup,
                              const QString &title)
{
    // A bar per X cell at its middle, as high as the cell's count or statistic; cells under
    // the minimum hits have none. One width for all: the narrowest cell's.
    QVector<double> keys, values;
    // Stays infinite when there are no cells, and the width then falls back to 1.
    double width = std::numeric_limits<double>::infinity();
    // The axis takes in at least 0 to 1, so bars stand on a visible zero line and an empty table
    // still has a range.
    double low = 0, high = 1;
    for (int xi = 0; xi < table.xCells; ++xi) {
        const double from = setup.xEdges[std::size_t(xi)], to = setup.xEdges[std::size_t(xi) + 1];
        // Taken before the test for a missing value, so cells without a bar count too. Edges 0,
        // 10, 30 give a narrowest cell of 10, and bars 9 wide at 5 and 20.
        width = std::min(width, to - from);
        const double v = table.value(xi, 0);
        if (std::isnan(v))
            continue;
        keys << (from + to) / 2;
        values << v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // The last argument tells QCustomPlot that the keys are sorted already: the middles of cells
    // with ascending edges ascend as well.
    m_bars->setData(keys, values, true);
    m_bars->setWidth(std::isfinite(width) ? width * 0.9 : 1.0);
    // Leaves 5% of the height free above the tallest bar: values from -2 to 10 give an axis from
    // -2 to 10.6.
    m_plot->yAxis->setRange(low, high + (high - low) * 0.05);
    m_plot->yAxis->setLabel(title);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void AnalysisPage::setAirFuel(const AirFuelDisplay &display)
{
    // In lambda the ratios, their ranges and so their default bins are lambda; formulas and the
    // filter still read the ratio the logger recorded.
    if (display == m_airFuel)
        return;
    const int x = channelOf(m_x), y = channelOf(m_y);
    // Read before showAirFuel() changes the factors. If one goes from 1 to 0.068, keepBins() gets
    // a scale of 0.068 and a typed edge of 15 becomes 1.02.
    const double xBefore = x < 0 ? 1.0 : m_shown.shownFactor(x);
    const double yBefore = y < 0 ? 1.0 : m_shown.shownFactor(y);
    m_airFuel = display;
    showAirFuel(m_shown, m_channels, display);
    // The lists come first because keepBins() ends in recompute(), which reads the channels from
    // them.
    fillLists();
    keepBins(x < 0 ? 1.0 : m_shown.shownFactor(x) / xBefore,
             y < 0 ? 1.0 : m_shown.shownFactor(y) / yBefore);
}

void AnalysisPage::setUnits(const DisplayUnits &units)
{
    if (units == m_units)
        return;
    m_units = units;
    recompute(); // the axes' titles follow
}

QString AnalysisPage::axisTitle(int channel, const QString &suffix) const
{
    if (channel < 0)
        return suffix;
    // The name as the log has it: a channel shown as lambda is named by the unit beside it.
    QString name = m_channels.displayName(channel);
    if (!suffix.isEmpty())
        name += u' ' + suffix;
    // Math channels are numbered after the log's fields: with 10 fields, channel 12 is definition
    // 2. A number past the last definition gets no unit.
    const int math = channel - m_channels.fieldCount();
    if (math >= 0)
        return withUnit(name, math < m_channels.mathCount() ? m_channels.definitions().at(math).unit
                                                            : QString());
    // Works on a copy, since lambda is decided by the air/fuel display and not by m_units.
    DisplayUnits units = m_units;
    units.lambda = m_airFuel.lambda;
    return withUnit(name, fieldUnit(QStringView(m_channels.formulaName(channel)), units));
}

void AnalysisPage::rangesChanged()
{
    // The units are the same, so typed bins stay exactly as they are, while bins still at their
    // defaults are made anew from the new ranges.
    keepBins(1.0, 1.0);
}

void AnalysisPage::updateScatter(int x, int y, int z)
{
    // X against Y over the channels' ranges; without Y the bars of the histogram stand there
    // instead (drawn when the table is made).
    const bool histogram = y < 0;
    m_points->setVisible(!histogram);
    m_bars->setVisible(histogram);
    m_points->setData(histogram ? nullptr : &m_shown, x, y, z, &m_mask);
    // The scatter's colour scale stands beside it only while the points are coloured by Z.
    const bool inLayout = m_plot->plotLayout()->hasElement(0, 1);
    if (z >= 0 && !histogram) {
        const ChannelSource::Range zr = channelRange(m_shown, z, m_ranges);
        m_points->setZRange(zr.minimum, zr.maximum);
        m_colourScale->setDataRange(QCPRange(zr.minimum, zr.maximum));
        m_colourScale->axis()->setLabel(axisTitle(z));
        if (!inLayout)
            m_plot->plotLayout()->addElement(0, 1, m_colourScale);
    } else if (inLayout) {
        // take() gives the scale back without deleting it, and simplify() closes the empty column
        // so that the plot gets its space. Until it is added again, the destructor has to delete
        // it.
        m_plot->plotLayout()->take(m_colourScale);
        m_plot->plotLayout()->simplify();
    }
    const ChannelSource::Range xr = channelRange(m_shown, x, m_ranges);
    m_plot->xAxis->setRange(xr.minimum, xr.maximum);
    m_plot->xAxis->setLabel(axisTitle(x));
    // Without Y the vertical axis shows counts or a statistic, and its range and label are left to
    // updateBars().
    if (y >= 0) {
        const ChannelSource::Range yr = channelRange(m_shown, y, m_ranges);
        m_plot->yAxis->setRange(yr.minimum, yr.maximum);
        m_plot->yAxis->setLabel(axisTitle(y));
    }
    // Placed after setData(), because the marker reads its channels from the setup the points
    // hold.
    placeCurrentPoint();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void AnalysisPage::setCurrentRow(qsizetype row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    placeCurrentPoint();
    m_current->layer()->replot();
}

void AnalysisPage::placeCurrentPoint()
{
    const ScatterSetup setup = m_points->currentSetup();
    const qsizetype row = m_currentRow;
    // The row is checked against the log before the mask is asked about it. A row that the filter
    // drops has no point on the plot, so it gets no marker either.
    bool shown =
        row >= 0 && row < m_shown.rowCount() && setup.x >= 0 && setup.y >= 0 && m_mask.passes(row);
    if (shown) {
        const double x = m_shown.value(setup.x, row), y = m_shown.value(setup.y, row);
        // A row with a null in X or Y has no place on the axes; the marker is hidden instead of
        // staying at its last position.
        shown = !isNullValue(x) && !isNullValue(y);
        if (shown)
            m_current->position->setCoords(x, y);
    }
    m_current->setVisible(shown);
}

const BinnedTable &AnalysisPage::table() const
{
    return m_model->table();
}

// Columns of the table are X cells and its rows are Y cells. The lookup uses the same mask as the
// table, and a cell without rows emits nothing.
void AnalysisPage::chooseCell(int xi, int yi)
{
    const std::vector<qsizetype> rows = rowsInCell(m_shown, m_setup, &m_mask, xi, yi);
    if (!rows.empty())
        emit rowsChosen(rows);
}

QString AnalysisPage::copiedText() const
{
    // Tabs between the values let a spreadsheet paste them into separate columns.
    return tableText(m_model->table(), m_setup, u'\t');
}

bool AnalysisPage::eventFilter(QObject *watched, QEvent *event)
{
    // The page sees the key before the view does. Returning true stops the view's own copy, which
    // would put just the current cell on the clipboard.
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(copiedText());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

qsizetype AnalysisPage::scatterRowAt(const QPointF &position) const
{
    if (!m_points->visible())
        return -1; // the histogram's bars: no points to pick
    const ScatterSetup setup = m_points->currentSetup();
    // The mouse position counts from the plot widget's corner, the search from the axis
    // rectangle's. With that rectangle at (60, 15), a click at (200, 115) is looked up at (140,
    // 100).
    const QPoint origin = m_plot->xAxis->axisRect()->rect().topLeft();
    return nearestScatterRow(m_shown, setup, &m_mask, position.x() - origin.x(),
                             position.y() - origin.y(), 6.0);
}

QString AnalysisPage::scatterPointText(const QPointF &position) const
{
    const qsizetype row = scatterRowAt(position);
    if (row < 0)
        return QString();
    // Rows count from 0 inside and from 1 for the user, so row 0 reads "Row 1".
    QStringList parts{tr("Row %1").arg(row + 1)};
    for (int ch : {m_setup.x, m_setup.y >= 0 ? m_setup.y : -1, m_setup.z}) {
        if (ch >= 0)
            parts << QStringLiteral("%1 %2").arg(m_shown.displayName(ch),
                                                 shortestNumber(m_shown.value(ch, row)));
    }
    return parts.join(QStringLiteral(", "));
}

void AnalysisPage::scatterClicked(QMouseEvent *event)
{
    const qsizetype row = scatterRowAt(event->position());
    // A click with no point near it gives -1 and leaves the chosen rows as they are.
    if (row >= 0)
        emit rowsChosen({row});
}

} // namespace tq
