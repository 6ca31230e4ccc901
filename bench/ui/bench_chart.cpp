// SPDX-License-Identifier: GPL-3.0-or-later
// Chart speed on a 1,000,000-row log, offscreen: a full replot of the four bands, and a cursor
// move (nearest row, the buffered cursor layer redrawn, the readout formatted).
#include "LazyFixture.h"
#include "store/SampleLog.h"

#include "chart/ChartChannels.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FourBandPlot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>

using namespace tq;

namespace {

// TQ_BENCH_ROWS sets another size (10,000,000 for the large-log figures).
const qsizetype kRows = qEnvironmentVariableIntValue("TQ_BENCH_ROWS") > 0
                            ? qEnvironmentVariableIntValue("TQ_BENCH_ROWS")
                            : 1'000'000;

struct Fixture {
    LogTable table;
    std::unique_ptr<ChartPage> page;

    // The order matters: the page is built on a filled table, the four bands get their channels,
    // and only then is the data refreshed and the page shown. The members are destroyed in
    // reverse, so the page goes before the table it was built on.
    Fixture()
    {
        fillSampleLog(table, kRows);
        page = std::make_unique<ChartPage>(table);
        ChannelRanges ranges;
        ranges.ApplyDisplaySettings(0, 0);
        for (int b = 0; b < kChartBands; ++b)
            page->ApplyChannel(b, kInitialChannels[std::size_t(b)],
                               ranges.at(kInitialChannels[std::size_t(b)]));
        page->refreshData();
        page->resize(1600, 900);
        page->show();
        // fixture() is called ahead of the timed loops, so this first draw stays out of their
        // figures.
        page->chart()->replot(QCustomPlot::rpImmediateRefresh);
    }
};

Fixture &fixture()
{
    return bench::lazyFixture<Fixture>();
}

void BM_ReplotFourBandsOfAMillionRows(benchmark::State &state)
{
    Fixture &f = fixture();
    FourBandPlot *plot = f.page->chart();
    // The fixture is shared between benchmarks, so a zoom left by an earlier run has to be undone
    // first.
    plot->resetView();
    // With 2000 the view runs from 1000.0 to 1000.0 + 2000 / 2 = 2000.0, two rows to each unit of
    // the axis. With 0 the full view stays.
    if (state.range(0) > 0) // zoomed in to this many rows
        plot->zoomTo(1000.0, 1000.0 + double(state.range(0)) / 2.0, false);
    double total = 0;
    for (auto _ : state) {
        plot->replot(QCustomPlot::rpImmediateRefresh);
        // replotTime() is the plot's own figure for the replot just done. The sum is divided by
        // the iterations below, giving a mean beside the benchmark's own time.
        total += plot->replotTime();
    }
    state.counters["replotTime_ms"] = benchmark::Counter(total / double(state.iterations()));
}
BENCHMARK(BM_ReplotFourBandsOfAMillionRows)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

// A second run of a million rows drawn over the first, dashed, at an offset.
void BM_ReplotTwoOverlaidLogsOfAMillionRows(benchmark::State &state)
{
    Fixture &f = fixture();
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.TLG"));
    {
        // compareWith() takes a path, so the second log goes through a file. The inner scope frees
        // this table before anything is timed.
        LogTable second;
        fillSampleLog(second, kRows);
        if (!DataLogData().saveToFile(second, other).ok()) {
            state.SkipWithError("cannot write the compared log");
            return;
        }
    }
    if (!f.page->compareWith(other)) {
        state.SkipWithError("cannot read the compared log");
        return;
    }
    f.page->setComparisonOffset(1.5);
    FourBandPlot *plot = f.page->chart();
    plot->resetView();
    double total = 0;
    for (auto _ : state) {
        plot->replot(QCustomPlot::rpImmediateRefresh);
        total += plot->replotTime();
    }
    state.counters["replotTime_ms"] = benchmark::Counter(total / double(state.iterations()));
    // Later benchmarks use the same page and expect one log on it. The temporary folder is removed
    // after this, when the function returns.
    f.page->removeComparison();
}
BENCHMARK(BM_ReplotTwoOverlaidLogsOfAMillionRows)->Unit(benchmark::kMillisecond);

void BM_CursorFollowsTheMouse(benchmark::State &state)
{
    Fixture &f = fixture();
    FourBandPlot *plot = f.page->chart();
    plot->resetView();
    // QCustomPlot lays out its elements during a replot, so the band's rectangle is read only
    // after one.
    plot->replot(QCustomPlot::rpImmediateRefresh);
    const QRect band = plot->band(1)->rect();
    int x = band.left();
    for (auto _ : state) {
        // Seven pixels a move, back to the left edge once the right one is reached. In a band from
        // 0 to 100 the moves go 7, 14, up to 98, 105, then 0.
        x = x >= band.right() ? band.left() : x + 7;
        const QPointF pos(x, band.center().y());
        QMouseEvent move(QEvent::MouseMove, pos, plot->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent() delivers the move before it returns, so the handler's work falls within the
        // timed iteration.
        QCoreApplication::sendEvent(plot, &move);
    }
    benchmark::DoNotOptimize(f.page->cursorRow());
}
BENCHMARK(BM_CursorFollowsTheMouse)->Unit(benchmark::kMicrosecond);

void BM_GridSelectionMovesTheCursor(benchmark::State &state)
{
    Fixture &f = fixture();
    qsizetype row = 0;
    for (auto _ : state) {
        // A long stride keeps successive rows far apart. With 1,000,000 rows, step 126 gives
        // 997794 and the next wraps to 5713; 7919 shares no factor with that size, so each row
        // comes up once before any repeats.
        row = (row + 7919) % kRows;
        f.page->selectRow(row);
    }
}
BENCHMARK(BM_GridSelectionMovesTheCursor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when QApplication is constructed, so this must come first. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // This must run while app still exists. If a filter left out the benchmarks that make the
    // fixture, there is nothing to reset and the call does no harm.
    bench::dropFixture<Fixture>();
    return 0;
}
