// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding and inserting log records, the download's work per record apart from the wire.
#include "app/ChannelDecoding.h"
#include "store/LogTable.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace tq;

// Times turning raw records into log rows. The random records are made once, ahead of the timed
// loop, and each iteration fills a new table from them, so the table's reservation, sort and
// destruction count towards the result. The benchmark argument sets the number of records, 4829 or
// 1000000.
static void BM_DecodeAndInsert(benchmark::State &state)
{
    const auto records = std::size_t(state.range(0));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 254);
    std::vector<RawRecord> raw(records);
    for (auto &r : raw) {
        // Channel 5 gets multiples of 4 up to 254 * 4 = 1016, more than a byte holds; the other
        // channels stay within 0 to 254.
        for (int c = 0; c < kChannelCount; ++c)
            r[std::size_t(c)] = c == 5 ? byte(rng) * 4 : byte(rng);
    }
    const DecodeSettings settings{5, 0, 1};
    for (auto _ : state) {
        LogTable table;
        table.disableControls();
        table.reserve(qsizetype(records));
        for (std::size_t i = 0; i < records; ++i) {
            const auto row = table.insert();
            fillLogRow(table, row, int(i + 1), raw[i], false, settings);
            table.post();
        }
        table.sortByRecordNumber();
        table.enableControls();
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * qint64(records));
    state.counters["records/s"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeAndInsert)->Arg(4829)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
