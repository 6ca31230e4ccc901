// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with a 1,000,000-row log (TQ_BENCH_ROWS sets another size, such as
// 10000000) and during a paced download, offscreen.
//   BM_OpenLogAndDraw: from the open request to both pages drawn (grid and chart).
//   BM_ResidentWithOpenLog: resident memory of the program with that log open.
//   BM_BrowseOpenLog: with that log open, a full replot of the chart, the cursor readout moved
//   to a row, and the grid scrolled to its last row.
//   BM_EventLoopDelayDuringDownload: the largest gap of a 10 ms timer while the window downloads
//   from tarnquillo-ecusim paced at 19200 baud.
#include "app/DMTarn1.h"
#include "app/Prompts.h"
#include "ecusim/EcuProcess.h"
#include "link/TarnComPort.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"
#include "store/ProcStatus.h"
#include "store/SampleLog.h"
#include "support/FakeEcu.h"
#include "support/FakeSerialPort.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FourBandPlot.h"
#include "ui/main/FrmDataLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace tq;

namespace {
// An unset variable, text that is no number, or a number too large for an int all read as 0, and
// like a negative value they give the default of 1,000,000.
const qsizetype kRows = [] {
    const qsizetype rows = qEnvironmentVariableIntValue("TQ_BENCH_ROWS");
    return rows > 0 ? rows : qsizetype(1'000'000);
}();

// No benchmark can stop at a dialog: messages are dropped and each question is answered yes.
class SilentPrompts : public Prompts {
public:
    void notice(const QString &) override {}
    bool ask(const QString &) override { return true; }
};

// Made at the first call and shared by the benchmarks; the folder is removed with the static
// object at exit.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The log is written once, at the first call, and later calls get the same path. The table lives
// only inside the lambda, so its rows are freed before a window opens the file and do not count as
// part of the open log.
QString bigLog()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("big.TLG"));
        LogTable table;
        fillSampleLog(table, kRows);
        if (!DataLogData().saveToFile(table, p))
            qFatal("cannot write the sample log");
        return p;
    }();
    return path;
}

// A window on a fake unit that answers at once.
struct Window {
    // Members are destroyed in reverse order: the window first, then dm with its port, so the
    // prompts and the unit behind the responder outlive their users. Keep this order when adding
    // members.
    FakeEcu ecu;
    SilentPrompts prompts;
    std::unique_ptr<TDMTarn1> dm;
    std::unique_ptr<TFrmDataLog> window;
    Window()
    {
        auto port = std::make_unique<FakeSerialPort>();
        // The responder is set while the port is still held here; the next statement hands its
        // ownership to dm.
        port->setResponder(ecu.responder());
        dm = std::make_unique<TDMTarn1>(folder().path(), folder().filePath("none.ini"),
                                        std::move(port));
        window = std::make_unique<TFrmDataLog>(*dm, prompts);
        window->resize(1280, 800);
        window->show();
    }
    // grab() paints the widget at once, so no event loop is needed to get a page drawn. Page 0
    // holds the grid and page 1 the chart; ending on page 0 gives each call the same start.
    void drawBothPages()
    {
        auto *pages = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        pages->setCurrentIndex(0);
        benchmark::DoNotOptimize(window->grab());
        pages->setCurrentIndex(1);
        benchmark::DoNotOptimize(window->grab());
        pages->setCurrentIndex(0);
    }
};

void BM_OpenLogAndDraw(benchmark::State &state)
{
    const QString path = bigLog();
    // One window serves all three iterations, so the second and third open the log over the one
    // already loaded. Building the window and writing the file are not timed.
    Window w;
    for (auto _ : state) {
        if (!w.window->openLogFile(path))
            state.SkipWithError("the log did not open");
        w.drawBothPages();
    }
    state.counters["rows"] = double(w.dm->DataLog()->recordCount());
}
BENCHMARK(BM_OpenLogAndDraw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResidentWithOpenLog(benchmark::State &state)
{
    const QString path = bigLog();
    for (auto _ : state) {
        // The window is made inside the loop, so its construction is part of the time. The
        // counters must be read before it goes out of scope, while the log is still held.
        Window w;
        if (!w.window->openLogFile(path))
            state.SkipWithError("the log did not open");
        w.drawBothPages();
        state.counters["VmRSS_MB"] = double(statusBytes("VmRSS:")) / (1024.0 * 1024.0);
        // VmHWM is the peak of the whole process since its start, so it also covers the writing of
        // the sample log and any benchmark run before this one. VmRSS is the present figure.
        state.counters["VmHWM_MB"] = double(statusBytes("VmHWM:")) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_ResidentWithOpenLog)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BrowseOpenLog(benchmark::State &state)
{
    const QString path = bigLog();
    Window w;
    if (!w.window->openLogFile(path)) {
        state.SkipWithError("the log did not open");
        return;
    }
    // Both pages are drawn once beforehand, so the loop measures browsing and not the first paint.
    w.drawBothPages();
    auto *pages = w.window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *grid = w.window->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    ChartPage *chart = w.window->chart();
    QElapsedTimer clock;
    double replotMs = 0, readoutMs = 0, scrollMs = 0;
    // Starts inside the log and moves one row per iteration: with 1,000,000 rows, from 333333 to
    // 333337 over the five.
    qsizetype row = kRows / 3;
    for (auto _ : state) {
        pages->setCurrentIndex(1);
        chart->chart()->replot(QCustomPlot::rpImmediateRefresh);
        // The worst iteration is kept, not the mean, here and for the two figures below.
        replotMs = std::max(replotMs, chart->chart()->replotTime());
        clock.start();
        chart->selectRow(row++);
        readoutMs = std::max(readoutMs, double(clock.nsecsElapsed()) / 1e6);
        pages->setCurrentIndex(0);
        // Restarted after the page switch, so the switch is not counted as scrolling.
        clock.start();
        grid->scrollToBottom();
        grid->selectRow(int(kRows - 1));
        // Scrolling alone only schedules a repaint; the grab forces the last rows to be painted
        // before the clock is read.
        benchmark::DoNotOptimize(grid->viewport()->grab());
        scrollMs = std::max(scrollMs, double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["rows"] = double(kRows);
    state.counters["replot_ms_max"] = replotMs;
    state.counters["readout_ms_max"] = readoutMs;
    state.counters["grid_to_last_row_ms_max"] = scrollMs;
}
BENCHMARK(BM_BrowseOpenLog)->Unit(benchmark::kMillisecond)->Iterations(5);

// The largest gap between the ticks of a 10 ms timer while run() runs, and how late that tick
// came: the gap less the timer's period.
struct TickGaps {
    QElapsedTimer clock;
    qint64 last = 0, worst = 0, ticks = 0;
    QTimer tick;

    // The timer ticks only while during() lets events be processed, so a stretch that blocks the
    // loop shows up as one long gap. The first gap is measured from the clock's start, as last
    // begins at 0. Nothing is reset here, so each measurement takes a new object.
    void run(const std::function<void()> &during)
    {
        // Qt's default coarse timer may shift its ticks by some 5 %, which would blur a 10 ms
        // period.
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = qMax(worst, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        tick.start();
        during();
        tick.stop();
    }
    void report(benchmark::State &state) const
    {
        state.counters["worst_gap_ms"] = double(worst) / 1e6;
        // A worst gap of 14 ms is reported as 4 ms late. With no tick at all, worst stays 0 and
        // this reads -10.
        state.counters["worst_late_ms"] = double(worst) / 1e6 - 10.0;
        state.counters["ticks"] = double(ticks);
        // The clock is still running, so call this straight after run().
        state.counters["seconds"] = double(clock.nsecsElapsed()) / 1e9;
    }
};

void BM_EventLoopDelayDuringDownload(benchmark::State &state)
{
    for (auto _ : state) {
        // Declared before dm and the window, so the process outlives both users of its device.
        tq::testing::EcuProcess ecu({QStringLiteral("--records"), QStringLiteral("600"),
                                     QStringLiteral("--baud"), QStringLiteral("19200")});
        const QString device = ecu.device();
        if (device.isEmpty()) {
            state.SkipWithError("the virtual ECU did not start");
            return;
        }
        SilentPrompts prompts;
        // No port is passed in, unlike in Window: this one uses its own serial port, pointed at
        // the device below.
        TDMTarn1 dm(folder().path(), folder().filePath("none.ini"));
        (void)dm.ComPort1()->SerialPort()->setDevicePath(device);
        TFrmDataLog window(dm, prompts);
        window.show();

        TickGaps gaps;
        // The download has to run within this call, since the timer is stopped as soon as it
        // returns and the record count is read next.
        gaps.run([&] { window.Button4Click(); });
        state.counters["rows"] = double(dm.DataLog()->recordCount());
        gaps.report(state);
    }
}
BENCHMARK(BM_EventLoopDelayDuringDownload)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor of the one above: the same timer for five seconds in the same window, idle.
void BM_EventLoopDelayIdle(benchmark::State &state)
{
    for (auto _ : state) {
        SilentPrompts prompts;
        TDMTarn1 dm(folder().path(), folder().filePath("none.ini"));
        TFrmDataLog window(dm, prompts);
        window.show();

        TickGaps gaps;
        gaps.run([] {
            QEventLoop idle;
            // Ends the nested loop after five seconds, which leaves room for about 500 ticks.
            QTimer::singleShot(5000, &idle, &QEventLoop::quit);
            idle.exec();
        });
        gaps.report(state);
    }
}
BENCHMARK(BM_EventLoopDelayIdle)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarnquillo-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // No fixture needs dropping here: the windows are local to their benchmarks and are gone
    // before app is destroyed.
    return 0;
}
