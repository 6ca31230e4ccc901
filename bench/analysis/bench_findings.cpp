// SPDX-License-Identifier: GPL-3.0-or-later
// The findings over a 1,000,000-row log: the six starter checks, the pulls and the sensor
// delay together in at most 60 ms. The floor beside them reads the eight channels they use
// into doubles once, the least any pass over them costs.
#include "SampleLog.h"
#include "analysis/ChannelSource.h"
#include "analysis/HealthChecks.h"
#include "analysis/Pulls.h"
#include "analysis/DelayMeasurement.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kRows = 1'000'000;

const tq::LogTable &sampleLog()
{
    return sharedSampleLog(kRows);
}

void BM_FindingsFloor(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    std::vector<double> out(static_cast<std::size_t>(kRows));
    const int fields[] = {tq::LogTable::LogTime,  tq::LogTable::RPM,  tq::LogTable::Pressure,
                          tq::LogTable::FR1,      tq::LogTable::TPS,  tq::LogTable::InjMS,
                          tq::LogTable::BatVolts, tq::LogTable::WTemp};
    for (auto _ : state)
        for (int f : fields) {
            columns.read(f, 0, kRows, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FindingsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StarterChecks(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    const QList<tq::HealthCheck> checks = tq::starterHealthChecks();
    for (auto _ : state)
        benchmark::DoNotOptimize(tq::runHealthChecks(columns, checks));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StarterChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pulls(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    for (auto _ : state)
        benchmark::DoNotOptimize(tq::findPulls(columns));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Pulls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SensorDelay(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    for (auto _ : state)
        benchmark::DoNotOptimize(tq::measureSensorDelay(columns));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SensorDelay)->Unit(benchmark::kMillisecond)->UseRealTime();

// All three, as the findings list computes them.
void BM_AllFindings(benchmark::State &state)
{
    const tq::LogColumns columns(sampleLog());
    const QList<tq::HealthCheck> checks = tq::starterHealthChecks();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tq::runHealthChecks(columns, checks));
        benchmark::DoNotOptimize(tq::findPulls(columns));
        benchmark::DoNotOptimize(tq::measureSensorDelay(columns));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AllFindings)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
