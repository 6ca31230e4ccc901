// SPDX-License-Identifier: GPL-3.0-or-later
// Export writers on 65,000 rows of the log table, written into memory (the writers' own cost,
// not the disk's). Reports rows per second; targets: text and CSV 1,000,000, dBASE 1,000,000,
// Excel 500,000.
#include "LogFixture.h"

#include "export/ExportSettings.h"
#include "export/VASCIIExport.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

using namespace tq;

namespace {

// Times the CSV, text, dBASE and Excel writers on one shared table. Each benchmark hands its kind
// to runWriter, which creates and configures a new writer per iteration, inside the timed part,
// and lets it write into a byte array that is reused throughout.
constexpr int kRows = 65000;

// Filled on first use and never deleted, so no table destructor runs at program exit.
LogTable &logTable() {
    static LogTable *t = [] {
        auto *table = new LogTable;
        tq::test::fillRealisticLog(*table, kRows);
        return table;
    }();
    return *t;
}

void runWriter(benchmark::State &state, ExportKind kind) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LogTable &t = logTable();
    ExportSettings settings;
    settings.showFile = false;
    QByteArray bytes;
    bytes.reserve(64 << 20);
    for (auto _ : state) {
        auto writer = createExportWriter(kind, settings.locale);
        applyExportSettings(*writer, kind, settings, &t, QString());
        // Opening a QBuffer with WriteOnly does not truncate it, so the previous output is dropped
        // here. resize(0) keeps the reserved 64 MB, where clear() would free it and put the
        // allocations back into the timing.
        bytes.resize(0);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!writer->Execute(buffer))
            state.SkipWithError("export failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = double(bytes.size());
}

void BM_Csv(benchmark::State &s) {
    runWriter(s, ExportKind::CSV);
}
void BM_Text(benchmark::State &s) {
    runWriter(s, ExportKind::Text);
}
void BM_Dbf(benchmark::State &s) {
    runWriter(s, ExportKind::DBF);
}
void BM_Excel(benchmark::State &s) {
    runWriter(s, ExportKind::Excel);
}

} // namespace

BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dbf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Excel)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
