// SPDX-License-Identifier: GPL-3.0-or-later
// A fuel correction of a 1,000,000-row log on a 16 x 16 map with the default filters and a
// sensor delay. Target: at most 40 ms. The RPM x load table of the same rows runs beside it as
// the floor (one pass over three columns), so the ratio between the two is what to compare
// across machines.
#include "SampleLog.h"
#include "analysis/BinnedTable.h"
#include "analysis/FuelCorrection.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kRows = 1'000'000;

const tq::LogTable &sampleLog()
{
    return sharedSampleLog(kRows);
}

std::vector<double> axis(double from, double step)
{
    std::vector<double> a;
    for (int i = 0; i < 16; ++i)
        a.push_back(from + step * i);
    return a;
}

tq::CorrectionSetup setup()
{
    tq::CorrectionSetup s;
    s.x = QStringLiteral("RPM");
    s.y = QStringLiteral("Pressure");
    s.xAxis = axis(500, 500);  // 500 .. 8000
    s.yAxis = axis(-0.9, 0.2); // -0.9 .. 2.1
    s.delay.seconds = 0.75;    // between rows: every row interpolated
    s.minHits = 5;
    return s;
}

void BM_Correction(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    const tq::CorrectionSetup s = setup();
    qsizetype used = 0;
    for (auto _ : state) {
        tq::CorrectionResult r;
        QString error;
        if (!tq::computeCorrection({&columns}, s, &r, &error))
            state.SkipWithError(qPrintable(error));
        used = r.counts.used;
        benchmark::DoNotOptimize(r.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["used"] = double(used);
}
BENCHMARK(BM_Correction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TableOfTheSameRows(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    tq::TableSetup t;
    t.x = tq::LogTable::RPM;
    t.y = tq::LogTable::Pressure;
    t.z = tq::LogTable::FR1;
    t.xEdges = axis(500, 500);
    t.yEdges = axis(-0.9, 0.2);
    for (auto _ : state)
        benchmark::DoNotOptimize(tq::computeTable(columns, t));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TableOfTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
