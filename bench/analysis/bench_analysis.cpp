// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis over a 1,000,000-row log. Targets: a five-operation formula in at most 40 ms; the
// RPM x load table in at most 30 ms, 60 ms with a filter (the filter's evaluation included);
// a math channel at most 9 bytes a row (the "bytes/row" counter); a list of 4,000 math channels
// loaded in at most 12 times the time of 400 (the "ratio" counter: linear in the list's length).
#include "SampleLog.h"
#include "analysis/BinnedTable.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "analysis/ScatterBins.h"
#include "chart/ChartChannels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr qsizetype kRows = 1'000'000;

const tq::LogTable &sampleLog()
{
    return sharedSampleLog(kRows);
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

// A list of n channels as a file holds it: a chain, each reading the one before it and a field,
// every tenth a rate as well.
QByteArray channelList(int n)
{
    QList<tq::MathChannel> list;
    for (int i = 0; i < n; ++i) {
        QString formula = i == 0 ? QStringLiteral("RPM / 1000")
                                 : QStringLiteral("Channel_%1 * 0.5 + RPM / 1000").arg(i - 1);
        if (i % 10 == 9)
            formula += QStringLiteral(" + ddt(TPS)");
        list << tq::MathChannel{QStringLiteral("Channel %1").arg(i), formula, {}, {}, {}, {}};
    }
    return tq::mathChannelsToJson(list);
}

// Seconds to read the list and put it into use over a 1,000-row log, as a load does.
double loadSeconds(const tq::LogTable &log, const QByteArray &json, benchmark::State &state)
{
    const auto start = std::chrono::steady_clock::now();
    QList<tq::MathChannel> list;
    QString error;
    tq::MathChannels m(log);
    if (!tq::parseMathChannels(json, &list, &error) || !m.setDefinitions(list, &error))
        state.SkipWithError(qPrintable(error));
    benchmark::DoNotOptimize(m.mathValue(0, m.mathCount() - 1));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// 400 and 4,000 channels taken turn about in each iteration, so that both see the same load on
// the machine; the counters give the medians and their ratio (10 for a linear load).
void BM_MathChannelListLoad(benchmark::State &state)
{
    static const tq::LogTable *log = [] {
        auto *t = new tq::LogTable;
        fillSampleLog(*t, 1000);
        return t;
    }();
    const QByteArray small = channelList(400), large = channelList(4000);
    std::vector<double> smallTimes, largeTimes;
    for (auto _ : state) {
        smallTimes.push_back(loadSeconds(*log, small, state));
        largeTimes.push_back(loadSeconds(*log, large, state));
    }
    state.counters["ms 400"] = median(smallTimes) * 1e3;
    state.counters["ms 4000"] = median(largeTimes) * 1e3;
    state.counters["ratio"] = median(largeTimes) / median(smallTimes);
}
BENCHMARK(BM_MathChannelListLoad)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
