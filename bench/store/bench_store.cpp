// SPDX-License-Identifier: GPL-3.0-or-later
// Saving and loading a 1,000,000-row log (target: 2,000,000 rows/s or more each way).
#include "SampleLog.h"
#include "store/DataLogData.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times the log store's save and load over one shared sample log, in memory and through files. The
// log and its encoded bytes are each made once, at first use, and then kept, so the benchmarks can
// run in any order or alone. The save benchmarks start from the table, and the in-memory load
// starts from those bytes. The file load first writes its own file, outside the timed loop.
constexpr qsizetype kRows = 1'000'000;

const tq::LogTable &sampleLog()
{
    return sharedSampleLog(kRows);
}

const QByteArray &sampleBytes()
{
    // Built on the first call. A failed save aborts, as there is no benchmark state here to report
    // it to.
    static const QByteArray bytes = [] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!tq::DataLogData().save(sampleLog(), buffer).ok())
            std::abort();
        return buffer.data();
    }();
    return bytes;
}

QTemporaryDir &tempDir()
{
    // Being static, the folder outlives each benchmark and is removed with its files at normal
    // exit.
    static QTemporaryDir dir;
    return dir;
}

void reportRows(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kRows);
    // The size of the in-memory encoding, not of a file a benchmark wrote.
    state.counters["bytes/row"] = double(sampleBytes().size()) / double(kRows);
}

// The format alone: into memory.
void BM_SaveLogToMemory(benchmark::State &state)
{
    const tq::LogTable &table = sampleLog();
    QByteArray storage;
    // This call also makes the shared bytes before timing starts. With the room reserved, the loop
    // measures encoding rather than buffer growth.
    storage.reserve(sampleBytes().size());
    for (auto _ : state) {
        storage.resize(0);
        QBuffer buffer(&storage);
        buffer.open(QIODevice::WriteOnly);
        if (!tq::DataLogData().save(table, buffer).ok())
            state.SkipWithError("save failed");
    }
    reportRows(state);
}
BENCHMARK(BM_SaveLogToMemory)->Unit(benchmark::kMillisecond);

// What "Save to file" does: temporary file beside the target, synced, renamed over it.
void BM_SaveLogToFile(benchmark::State &state)
{
    const tq::LogTable &table = sampleLog();
    const QString path = tempDir().filePath("bench.TLG");
    for (auto _ : state) {
        if (!tq::DataLogData().saveToFile(table, path).ok())
            state.SkipWithError("save failed");
    }
    reportRows(state);
}
// Wall time, so that waiting for the disk counts towards the rate.
BENCHMARK(BM_SaveLogToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadLogFromMemory(benchmark::State &state)
{
    const QByteArray &bytes = sampleBytes();
    for (auto _ : state) {
        // A new table each time, so allocating and freeing its columns is part of the figure.
        tq::LogTable table;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!tq::DataLogData().load(table, buffer).ok() || table.recordCount() != kRows)
            state.SkipWithError("load failed");
        state.counters["table bytes/row"] = double(table.memoryBytes()) / double(kRows);
    }
    reportRows(state);
}
BENCHMARK(BM_LoadLogFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// What reading a log file does: close, open, empty, load, sort.
void BM_ReadLogFile(benchmark::State &state)
{
    const QString path = tempDir().filePath("read.TLG");
    if (!tq::DataLogData().saveToFile(sampleLog(), path).ok())
        state.SkipWithError("save failed");
    // Kept across iterations: from the second on, the read starts with a table that already holds
    // rows.
    tq::LogTable table;
    for (auto _ : state) {
        if (!tq::DataLogData().readLogFile(table, path).ok() || table.recordCount() != kRows)
            state.SkipWithError("load failed");
    }
    reportRows(state);
}
BENCHMARK(BM_ReadLogFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
