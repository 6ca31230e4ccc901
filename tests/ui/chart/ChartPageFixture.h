// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chart page as the main window sets it up, over a log of a few rows, for the chart page's
// tests.
#include "chart/BandPolicy.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"
#include "ui/main/ChartPage.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace tq::test {

struct Row {
    double time;
    std::optional<int> rpm;
    std::optional<double> load, fr1, tps;
};

// Five rows a fifth of a second apart, as a download at 5 records a second gives them.
inline void fillSample(LogTable &t)
{
    const Row rows[] = {{0.2, 1000, 12.5, 14.5, 5.0},
                        {0.4, 2000, -20.0, 13.125, 10.0},
                        {0.6, 3500, 97.25, 14.7, 45.0},
                        {0.8, 3000, 150.0, {}, 60.5},
                        {1.0, 2500, 80.0, 12.0, 100.0}};
    for (const Row &r : rows) {
        const qsizetype i = t.insert();
        t.setInt(i, LogTable::RecordNumber, i + 1);
        t.setFloat(i, LogTable::LogTime, r.time);
        if (r.rpm)
            t.setInt(i, LogTable::RPM, *r.rpm);
        if (r.load)
            t.setFloat(i, LogTable::Pressure, *r.load);
        if (r.fr1)
            t.setFloat(i, LogTable::FR1, *r.fr1);
        if (r.tps)
            t.setFloat(i, LogTable::TPS, *r.tps);
    }
    t.post();
}

// What the main window does at creation: the four initial channels, then the Load range from
// the display settings.
inline void setUpAsTheMainWindowDoes(ChartPage &page, int pressureUnit = 0, int temperatureUnit = 0)
{
    const auto ranges = chartBandRanges(kInitialChannels, pressureUnit, temperatureUnit);
    for (int b = 0; b < kChartBands; ++b)
        page.ApplyChannel(b, kInitialChannels[std::size_t(b)], ranges[std::size_t(b)]);
}

inline void layOut(ChartPage &page)
{
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.chart()->replot(QCustomPlot::rpImmediateRefresh);
}

// Saves a log of five rows a quarter of a second apart (0.25 to 1.25 s) as a .TLG: the log to
// compare with.
inline QString saveQuarterSecondLog(const QTemporaryDir &dir)
{
    LogTable other;
    for (int r = 0; r < 5; ++r) {
        const qsizetype i = other.insert();
        other.setInt(i, LogTable::RecordNumber, r + 1);
        other.setFloat(i, LogTable::LogTime, (r + 1) * 0.25);
        other.setInt(i, LogTable::RPM, 1000 + 100 * r);
    }
    other.post();
    const QString path = dir.filePath(QStringLiteral("quarter.TLG"));
    return DataLogData().saveToFile(other, path).ok() ? path : QString();
}

// No rows: the page over an empty log.
inline void noRows(LogTable &) {}

// A log filled by `fill` (before the page is made, as a read file is) and a chart page over it,
// set up as the main window does and with the log's rows drawn. It is not shown: layOut() shows
// it where a test needs it laid out.
struct FilledLog {
    LogTable table;
    explicit FilledLog(const std::function<void(LogTable &)> &fill) { fill(table); }
};

struct ChartPageFixture : FilledLog {
    ChartPage page;
    explicit ChartPageFixture(const std::function<void(LogTable &)> &fill = fillSample)
        : FilledLog(fill), page(table)
    {
        setUpAsTheMainWindowDoes(page);
        page.refreshData();
    }
};

} // namespace tq::test
