// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/ChartChannels.h"
#include "chart/RangeStatistics.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

class ChannelColumn;
class FourBandPlot;
class LogTable;
class MarkerPanel;
class Prompts;

// The page "Log &Chart": the chart toolbar (object name "TeeCommander1") above the four-band
// chart "Chart1" that draws the log table against LogTime, and below it the cursor readout
// ("CursorReadout") and the statistics between cursors A and B ("CursorStatistics"). The page
// reads the table's columns directly; it keeps no copy of the log.
//
// Mouse: a click puts the cursor on the nearest row (and emits rowClicked), Shift+click places
// cursor A, Ctrl+click cursor B. Keyboard: Left/Right move the cursor a row (with Shift ten),
// PageUp/PageDown a visible span, Home/End to the ends, the view following; + and - zoom
// around the cursor and Escape shows everything again; A and B place those cursors at the
// cursor, Delete clears them; while comparing, [ and ] move the compared log by one of its
// record intervals (with Shift ten) while the chart has the focus.
class ChartPage : public QWidget {
    Q_OBJECT
public:
    explicit ChartPage(const LogTable &table, QWidget *parent = nullptr);
    ~ChartPage() override;

    // Where the page's messages go (a failed picture save); message boxes until set.
    void setPrompts(Prompts &prompts);

    // Band 0..3 shows channel entry 0..9: its range, trace field and title. An entry outside
    // the ten leaves the band as it is.
    void ApplyChannel(int band, int entry, ChannelRange range);
    // Band 0..3 shows a derived column (a math channel) as entry kChartChannels + index, with
    // its title, range and display pattern ("" for a general number).
    // Its unit goes beside the band's axis and values ("" for none).
    void applyDerivedChannel(int band, int index, const QString &title, ChannelRange range,
                             const QString &pattern, std::function<ChannelColumn()> column,
                             const QString &unit = QString());
    void setBandRange(int band, ChannelRange range);
    ChannelRange bandRange(int band) const;
    int bandChannel(int band) const;
    QString traceTitle(int band) const;
    // The units the ten channels are shown in (kPa, degrees Celsius and AFR until set): the
    // bands' axes carry them as their titles, and the readout and the statistics beside the
    // values.
    void setUnits(const DisplayUnits &units);
    QString bandUnit(int band) const;

    // Re-reads every trace from the table and shows the whole time range.
    void refreshData();
    // Moves the cursor to a row (a row selected in the grid); -1 hides it.
    void selectRow(qsizetype row);
    // The visible time range while the chart is zoomed in; false when it shows everything.
    bool zoomedTimeRange(double *from, double *to) const;

    // The table row under each cursor; -1 when that cursor is not shown.
    qsizetype cursorRow() const;
    qsizetype cursorARow() const;
    qsizetype cursorBRow() const;
    void placeCursorA(qsizetype row);
    void placeCursorB(qsizetype row);
    // Time between cursors A and B and the band's channel between them (zeros without both).
    RangeStatistics bandStatistics(int band) const;

    FourBandPlot *chart() const;

    // The log's markers and their list beside the chart. M (or the chart's context menu) adds
    // one at the cursor; a click in the list moves the cursor to it.
    MarkerPanel *markers() const;
    // Puts a panel (the findings) in the column beside the chart, under the markers.
    void addSidePanel(QWidget *panel);
    // Asks for a note and adds a marker at the cursor (or the middle of the view).
    void addMarkerAtCursor();

    // Air/fuel bands (and the readout and statistics of them) show values times this: 1 for
    // AFR, 1 / stoichiometric ratio for lambda. The caller converts their ranges.
    void setAirFuelScale(double scale);

    // Another log drawn in the same bands, dashed and lighter, shifted by an offset in seconds
    // (the offset field, Alt+drag on the chart, or [ and ]); the readout and the A/B statistics
    // show both logs. False, with a message, when the file cannot be read.
    bool compareWith(const QString &path);
    void removeComparison();
    bool comparing() const;
    void setComparisonOffset(double seconds);
    double comparisonOffset() const;
    // The compared log's row at the cursor's time; -1 without one there.
    qsizetype comparedCursorRow() const;
    // The compared log's statistics between the times of cursors A and B.
    RangeStatistics comparedBandStatistics(int band) const;
    // Moves the compared log by this many of its record intervals (what [ and ] do).
    void stepComparison(int records);
    // The rows a filter leaves out (a byte a row, 0 = out; empty = none): shaded light grey
    // behind the traces and left out of the A/B statistics, and counted beside the readout
    // ("Filter: N of M rows") while a filter is set.
    void setRowFilter(std::vector<std::uint8_t> pass);
    // Shades these rows light amber behind the traces (the rows of a table cell picked on the
    // analysis page); none clears it.
    void highlightRows(const std::vector<qsizetype> &rows);

    // Asks for the log to compare with ("" = none); a file dialog unless set.
    std::function<QString()> chooseComparisonFile;

signals:
    // The user clicked the chart at this row (or moved its cursor there with the keyboard).
    void rowClicked(qsizetype row);
    // refreshData() ran: the chart reads its table afresh and shows it whole.
    void dataRefreshed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    // The offset as typed or dragged: the chart and the texts follow, the field is left alone.
    void showComparisonOffset(double seconds);
    void setBandUnit(int band, const QString &unit);
    void buildKeys();
    void onChartClicked(qsizetype position, Qt::KeyboardModifiers modifiers);
    // The hover cursor's position, or the row nearest the middle of the view.
    qsizetype hoverOrCentre() const;
    void stepCursor(qsizetype rows);
    // One visible span back (-1) or on (1).
    void stepSpan(int direction);
    // Puts the cursor on a position (clamped), scrolls it into view, and reports its row.
    void moveCursorTo(qsizetype position);
    // Scales the visible time span by factor around the cursor (or the middle of the view).
    void zoomAroundCursor(double factor);
    void placeAtCursor(int which);
    void clearAB();
    void updateReadout();
    void updateStatistics();
    // Each band's trace (and compared trace) draws at its scale.
    void applyScales();
    // The compared log's position nearest a time of the main log's axis; -1 outside it.
    qsizetype comparedPosition(double time) const;
    void copyPicture();
    void savePicture();
    void printChart();
    void buildMarkers();

    struct Impl;
    Impl *d;
};

} // namespace tq
