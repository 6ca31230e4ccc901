// SPDX-License-Identifier: GPL-3.0-or-later
// The Analysis page on a 1,000,000-row log, offscreen: the whole page brought up to date (the
// filter, the table and its model, the scatter drawn), and the scatter's redraw alone.
#include "LazyFixture.h"
#include "store/SampleLog.h"

#include "analysis/MathChannels.h"
#include "chart/ChartChannels.h"
#include "store/LogTable.h"
#include "ui/analysis/AnalysisPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <qcustomplot.h>

#include <memory>

using namespace tq;

namespace {

constexpr qsizetype kRows = 1'000'000;

struct Fixture {
    LogTable table;
    ChannelRanges ranges;
    std::unique_ptr<MathChannels> math;
    std::unique_ptr<AnalysisPage> page;
    Fixture()
    {
        fillSampleLog(table, kRows);
        math = std::make_unique<MathChannels>(table);
        page = std::make_unique<AnalysisPage>(*math, ranges);
        page->resize(1600, 900);
        page->show();
    }
};

Fixture &fixture()
{
    return bench::lazyFixture<Fixture>();
}

// What showing the page costs: everything computed again, and the scatter drawn once.
void BM_PageShowsTheLog(benchmark::State &state)
{
    Fixture &f = fixture();
    auto *filter = f.page->findChild<QLineEdit *>(QStringLiteral("AnalysisFilter"));
    filter->setText(state.range(0) ? QStringLiteral("TPS > 5 && WTemp > 70") : QString());
    for (auto _ : state) {
        f.page->recompute();
        f.page->scatter()->replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_PageShowsTheLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScatterRedraw(benchmark::State &state)
{
    Fixture &f = fixture();
    f.page->findChild<QLineEdit *>(QStringLiteral("AnalysisFilter"))->setText(QString());
    QCustomPlot *plot = f.page->scatter();
    double total = 0;
    for (auto _ : state) {
        plot->replot(QCustomPlot::rpImmediateRefresh);
        total += plot->replotTime();
    }
    state.counters["replotTime_ms"] = benchmark::Counter(total / double(state.iterations()));
}
BENCHMARK(BM_ScatterRedraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::dropFixture<Fixture>();
    return 0;
}
