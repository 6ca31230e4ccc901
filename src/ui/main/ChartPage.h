#pragma once

#include "app/ChartChannels.h"

#include <QWidget>

namespace tq {

class LogTable;

// The page "Log &Chart": the chart toolbar (object name "TeeCommander1") above the four-band
// chart "Chart1" that draws the log table against LogTime. The page reads the table's columns
// directly; it keeps no copy of the log.
class ChartPage : public QWidget {
    Q_OBJECT
public:
    explicit ChartPage(const LogTable &table, QWidget *parent = nullptr);
    ~ChartPage() override;

    // Band 0..3 shows channel entry 0..9: its range, trace field and title. An entry outside
    // the ten leaves the band as it is.
    void ApplyChannel(int band, int entry, ChannelRange range);
    void setBandRange(int band, ChannelRange range);
    ChannelRange bandRange(int band) const;
    int bandChannel(int band) const;
    QString traceTitle(int band) const;

    // Re-reads every trace from the table and shows the whole time range.
    void refreshData();
    // Moves the cursor to a row (a row selected in the grid); -1 hides it.
    void selectRow(qsizetype row);
    // The visible time range while the chart is zoomed in; false when it shows everything.
    bool zoomedTimeRange(double *from, double *to) const;

signals:
    // The user clicked the chart at this row.
    void rowClicked(qsizetype row);

private:
    struct Impl;
    Impl *d;
};

} // namespace tq
