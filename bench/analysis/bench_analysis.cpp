// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis over a 1,000,000-row log. Targets: a five-operation formula in at most 40 ms; the
// RPM x load table in at most 30 ms, 60 ms with a filter (the filter's evaluation included);
// a math channel at most 9 bytes a row (the "bytes/row" counter).
#include "SampleLog.h"
#include "analysis/BinnedTable.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "analysis/ScatterBins.h"
#include "app/ChartChannels.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kRows = 1'000'000;

const tq::LogTable &sampleLog()
{
    static tq::LogTable *table = [] {
        auto *t = new tq::LogTable;
        fillSampleLog(*t, kRows);
        return t;
    }();
    return *table;
}

void BM_FiveOperationFormula(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    tq::Expression e;
    if (!e.compile(QStringLiteral("InjMS * RPM / 1200 + FR1 / 14.7 - TPS"), columns, nullptr))
        state.SkipWithError("formula does not compile");
    std::vector<double> out(static_cast<std::size_t>(kRows));
    for (auto _ : state) {
        e.evaluate(columns, 0, kRows, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FiveOperationFormula)->Unit(benchmark::kMillisecond)->UseRealTime();

// The starter set computed beside the log, as after a read; reports the bytes a channel holds.
void BM_MathChannelsRecompute(benchmark::State &state)
{
    tq::MathChannels m(sampleLog());
    QString error;
    if (!m.setDefinitions(tq::starterMathChannels(), &error))
        state.SkipWithError(qPrintable(error));
    for (auto _ : state)
        m.recompute();
    state.SetItemsProcessed(state.iterations() * kRows * m.mathCount());
    state.counters["bytes/row"] = double(m.memoryBytes()) / double(m.mathCount()) / double(kRows);
}
BENCHMARK(BM_MathChannelsRecompute)->Unit(benchmark::kMillisecond)->UseRealTime();

tq::TableSetup rpmByLoad(const tq::ChannelSource &columns)
{
    tq::TableSetup s;
    s.x = tq::LogTable::RPM;
    s.y = tq::LogTable::Pressure;
    s.z = tq::LogTable::FR1;
    const tq::ChannelRanges ranges;
    s.xEdges = tq::defaultEdges(columns, s.x, ranges);
    s.yEdges = tq::defaultEdges(columns, s.y, ranges);
    return s;
}

void BM_Table(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    const tq::TableSetup setup = rpmByLoad(columns);
    for (auto _ : state)
        benchmark::DoNotOptimize(tq::computeTable(columns, setup));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Table)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TableWithFilter(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    const tq::TableSetup setup = rpmByLoad(columns);
    for (auto _ : state) {
        tq::RowMask mask;
        if (!tq::evaluateFilter(QStringLiteral("TPS > 5 && WTemp > 70 && abs(ddt(TPS)) < 50"),
                                columns, &mask, nullptr))
            state.SkipWithError("filter does not compile");
        benchmark::DoNotOptimize(tq::computeTable(columns, setup, &mask));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TableWithFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scatter's data for a full-HD plot area.
void BM_ScatterBins(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    const tq::ScatterSetup setup{
        tq::LogTable::RPM, tq::LogTable::Pressure, tq::LogTable::FR1, 0, 9500, -1, 2.2, 1600, 900};
    for (auto _ : state)
        benchmark::DoNotOptimize(tq::binScatter(columns, setup));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ScatterBins)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
