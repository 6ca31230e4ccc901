// SPDX-License-Identifier: GPL-3.0-or-later
// 1,000,000 log rows to a CSV file, once by the bare writer on the calling thread and once
// through the export dialog ("&Start Export": worker thread, record counter every 50 ms, back to
// idle). Target: the dialog's path takes at most 10 % longer than the bare writer.
#include "LogFixture.h"

#include "app/Prompts.h"
#include "export/ExportSettings.h"
#include "ui/export/TVExportDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tq;

namespace {

constexpr int kRows = 1000000;

LogTable &logTable()
{
    static LogTable *t = [] {
        auto *table = new LogTable;
        tq::test::fillRealisticLog(*table, kRows);
        return table;
    }();
    return *t;
}

QTemporaryDir &outputDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The end of an export shows its message: that is where the dialog is idle again.
class QuitOnNotice : public Prompts {
public:
    QEventLoop loop;
    QString last;
    void notice(const QString &text) override
    {
        last = text;
        loop.quit();
    }
    bool ask(const QString &) override { return false; }
};

void BM_BareWriterCsv(benchmark::State &state)
{
    LogTable &t = logTable();
    const QString file = outputDir().filePath(QStringLiteral("bare.csv"));
    for (auto _ : state) {
        ExportSettings settings;
        settings.showFile = false;
        auto writer = createExportWriter(ExportKind::CSV, settings.locale);
        applyExportSettings(*writer, ExportKind::CSV, settings, &t, file);
        if (!writer->Execute())
            state.SkipWithError("export failed");
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DialogCsv(benchmark::State &state)
{
    LogTable &t = logTable();
    const QString file = outputDir().filePath(QStringLiteral("dialog.csv"));
    QuitOnNotice prompts;
    TVExportDialog::forgetLastChoices();
    TVExportDialog dlg(t, prompts);
    dlg.setKind(ExportKind::CSV);
    dlg.findChild<QCheckBox *>(QStringLiteral("OpenFileCheck"))->setChecked(false);
    dlg.findChild<QLineEdit *>(QStringLiteral("DestinationFileEdit"))->setText(file);
    auto *start = dlg.findChild<QPushButton *>(QStringLiteral("StartExportButton"));
    for (auto _ : state) {
        start->click();
        prompts.loop.exec();
        if (prompts.last != exportedRecordsMessage(kRows))
            state.SkipWithError(qPrintable(prompts.last));
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_BareWriterCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DialogCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    logTable();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
