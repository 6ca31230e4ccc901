// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of a loaded log: peak resident memory of loading a 1,000,000-row log file in a fresh
// process, per row (target: at most 100 bytes per row), and the table's own count.
//
//   bench_store_memory            writes a sample log and measures a load of it in a child
//   bench_store_memory FILE       measures a load of FILE in this process
#include "ProcStatus.h"
#include "SampleLog.h"
#include "store/DataLogData.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qsizetype kRows = 1'000'000;

int measure(const QString &path)
{
    const qint64 before = statusBytes("VmRSS:");
    tq::LogTable table;
    const tq::StoreStatus status = tq::DataLogData().readLogFile(table, path);
    const qint64 peak = statusBytes("VmHWM:");
    if (!status.ok() || table.recordCount() == 0) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(status.message()));
        return 1;
    }
    const double rows = double(table.recordCount());
    const double peakPerRow = double(peak - before) / rows;
    const double tablePerRow = double(table.memoryBytes()) / rows;
    std::printf("rows                     %lld\n", static_cast<long long>(table.recordCount()));
    std::printf("peak memory of the load  %.1f bytes/row (VmHWM after - VmRSS before)\n",
                peakPerRow);
    std::printf("table memoryBytes()      %.1f bytes/row\n", tablePerRow);
    std::printf("target                   <= 100 bytes/row: %s\n",
                peakPerRow <= 100.0 && tablePerRow <= 100.0 ? "met" : "MISSED");
    return peakPerRow <= 100.0 && tablePerRow <= 100.0 ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        return measure(QString::fromLocal8Bit(argv[1]));

    QTemporaryDir dir;
    const QString path = dir.filePath("memory.TLG");
    {
        tq::LogTable table;
        fillSampleLog(table, kRows);
        if (!tq::DataLogData().saveToFile(table, path).ok())
            return 1;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {path});
    child.waitForFinished(-1);
    return child.exitCode();
}
