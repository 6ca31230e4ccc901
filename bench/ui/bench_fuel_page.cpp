// SPDX-License-Identifier: GPL-3.0-or-later
// The Fuel correction page on a 1,000,000-row log, offscreen: the page brought up to date (the
// correction, the new map from a pasted 16 x 16 map, the three views and the counts). Target: at
// most 150 ms. The core's correction alone runs beside it: the page's share is the difference.
#include "LazyFixture.h"
#include "store/SampleLog.h"

#include "analysis/FuelCorrection.h"
#include "analysis/MathChannels.h"
#include "analysis/TableText.h"
#include "store/LogTable.h"
#include "ui/analysis/FuelCorrectionPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <memory>

using namespace tq;

namespace {

constexpr qsizetype kRows = 1'000'000;

// 16 x 16 breakpoints over the sample log's RPM and load, values 40 to 70.
QByteArray mapText16()
{
    QByteArray text = "Y\\X";
    for (int xi = 0; xi < 16; ++xi)
        text += ',' + QByteArray::number(500 + 500 * xi);
    text += '\n';
    for (int yi = 0; yi < 16; ++yi) {
        text += shortestNumber(-0.9 + 0.2 * yi).toUtf8();
        for (int xi = 0; xi < 16; ++xi)
            text += ',' + QByteArray::number(40 + xi + yi, 'f', 1);
        text += '\n';
    }
    return text;
}

struct Fixture {
    LogTable table;
    std::unique_ptr<MathChannels> math;
    std::unique_ptr<FuelCorrectionPage> page;
    Fixture()
    {
        fillSampleLog(table, kRows);
        math = std::make_unique<MathChannels>(table);
        page = std::make_unique<FuelCorrectionPage>(*math);
        page->findChild<QLineEdit *>(QStringLiteral("FuelDelay"))->setText(QStringLiteral("0.75"));
        if (!page->setMapText(mapText16()))
            qFatal("the map does not read: %s", qPrintable(page->message()));
        page->resize(1600, 900);
        page->show();
    }
};

Fixture &fixture()
{
    return bench::lazyFixture<Fixture>();
}

void BM_PageBroughtUpToDate(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.page->recompute();
        f.page->repaint();
    }
    state.counters["cells changed"] = [&] {
        double n = 0;
        for (const CorrectionCell &c : f.page->result().cells)
            n += !std::isnan(c.change);
        return n;
    }();
}
BENCHMARK(BM_PageBroughtUpToDate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CorrectionAlone(benchmark::State &state)
{
    Fixture &f = fixture();
    const CorrectionSetup setup = f.page->setup();
    for (auto _ : state) {
        CorrectionResult r;
        QString error;
        if (!computeCorrection({f.math.get()}, setup, &r, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(r.cells.data());
    }
}
BENCHMARK(BM_CorrectionAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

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
