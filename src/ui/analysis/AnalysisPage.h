// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/BinnedTable.h"
#include "analysis/RowFilter.h"
#include "analysis/ShownChannels.h"
#include "chart/ChartChannels.h"
#include "common/AirFuel.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QCustomPlot;
class QCPBars;
class QCPColorScale;
class QCPItemTracer;

namespace tq {

class BinnedTableModel;
class ColourLegend;
class ChannelRanges;
class MathChannels;
class ScatterPlottable;

// The page "Analysis": the log's X x Y table of a Z channel's statistic (or an X histogram) and
// the X/Y scatter coloured by Z, over the rows a filter lets through. The lists hold the log's
// fields and its math channels. Everything it shows is computed by the analysis core; the page
// only draws it.
class AnalysisPage : public QWidget {
    Q_OBJECT
public:
    AnalysisPage(MathChannels &channels, const ChannelRanges &ranges, QWidget *parent = nullptr);
    ~AnalysisPage() override;

    // Chooses the channels by name ("" for none); the bins follow the X and Y channels.
    void setChannels(const QString &x, const QString &y, const QString &z);
    void setStatistic(TableStatistic statistic);
    // The row filter's formula, as typed into its field.
    void setFilter(const QString &formula);
    // FR1 and FR2 as AFR or lambda. Bins the user typed are kept (those of FR1 or FR2 converted
    // to the new unit); bins at their defaults follow the new defaults.
    void setAirFuel(const AirFuelDisplay &display);
    // The chart ranges changed (display units): bins at their defaults follow them.
    void rangesChanged();
    // The units of the log's fields (kPa, degrees Celsius until set), which the axes' titles
    // give beside the channels' names; lambda follows setAirFuel.
    void setUnits(const DisplayUnits &units);
    // What an axis showing the channel is titled: "RPM (rpm)", "FR1 (λ)", a math channel with
    // its own unit; the name alone without a unit. A suffix goes after the name ("FR1 mean").
    QString axisTitle(int channel, const QString &suffix = QString()) const;
    // Recomputes the table, the scatter and the filter's count.
    void recompute();

    const BinnedTable &table() const;
    const TableSetup &setup() const { return m_setup; }
    const RowMask &mask() const { return m_mask; }
    QCustomPlot *scatter() const { return m_plot; }
    ScatterPlottable *scatterPoints() const { return m_points; }
    ColourLegend *tableLegend() const { return m_legend; }
    // The histogram's bars, shown instead of the scatter while no Y channel is chosen.
    QCPBars *histogramBars() const { return m_bars; }
    QCPColorScale *scatterLegend() const { return m_colourScale; }
    // The cell's rows become the chosen rows (as a click on the cell does).
    void chooseCell(int xi, int yi);
    // The row the chart's cursor and the grid are on: its point is ringed on the scatter
    // (-1, a row the filter leaves out or one without values: no ring).
    void setCurrentRow(qsizetype row);
    QCPItemTracer *currentPoint() const { return m_current; }
    // The tab-separated table that Ctrl+C copies.
    QString copiedText() const;
    // What hovering the scatter at a widget position shows: the nearest point's row and values
    // ("" when no point is near).
    QString scatterPointText(const QPointF &position) const;

signals:
    // Rows the user picked: a table cell's rows (ascending), or a scatter point's row.
    void rowsChosen(const std::vector<qsizetype> &rows);
    // The "Math channels..." button.
    void mathChannelsRequested();
    // The filter's rows changed (mask(): one byte a row; empty when every row passes).
    void filterChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillLists();
    void channelsChanged();
    void keepBins(double xScale, double yScale);
    int channelOf(const QComboBox *list) const;
    void scatterClicked(QMouseEvent *event);
    void updateScatter(int x, int y, int z);
    void placeCurrentPoint();
    void updateBars(const BinnedTable &table, const TableSetup &setup, const QString &title);
    qsizetype scatterRowAt(const QPointF &position) const;

    MathChannels &m_channels;
    ShownChannels m_shown; // what the lists, the table and the scatter read
    const ChannelRanges &m_ranges;
    QComboBox *m_x = nullptr;
    QComboBox *m_y = nullptr;
    QComboBox *m_z = nullptr;
    QComboBox *m_stat = nullptr;
    QSpinBox *m_minHits = nullptr;
    QLineEdit *m_xBins = nullptr;
    QLineEdit *m_yBins = nullptr;
    QLineEdit *m_filter = nullptr;
    QLabel *m_filterError = nullptr;
    QLabel *m_binsError = nullptr; // under the bin fields: why their table cannot be made
    QLabel *m_summary = nullptr;
    QPushButton *m_mathButton = nullptr;
    QTableView *m_view = nullptr;
    BinnedTableModel *m_model = nullptr;
    QCustomPlot *m_plot = nullptr;
    ScatterPlottable *m_points = nullptr;
    ColourLegend *m_legend = nullptr;
    QCPBars *m_bars = nullptr;
    QCPColorScale *m_colourScale = nullptr; // beside the scatter while a Z channel is chosen
    QCPItemTracer *m_current = nullptr;     // on a layer of its own: moving it redraws no point
    qsizetype m_currentRow = -1;
    QString m_xDefault, m_yDefault; // the default bins last put into the fields
    TableSetup m_setup;
    RowMask m_mask;
    bool m_filling = false;
    AirFuelDisplay m_airFuel;
    DisplayUnits m_units;
};

} // namespace tq
