// SPDX-License-Identifier: GPL-3.0-or-later
// Ten-million-row logs: writes a large log file and measures a load or a save of it in this
// process, with the process's peak resident memory (VmHWM) against the target of 100 bytes a
// row plus a fixed 50 MB. bench/big_log.sh runs it and the command-line tool on such a file.
//
//   bench_big_log write FILE [ROWS]   writes a sample log of ROWS rows (default 10,000,000)
//   bench_big_log write-foreign FILE [ROWS]   the same through an independent writer with other
//                                     field types, short strings and extra fields
//   bench_big_log write-copies FILE [ROWS]   the log's own thirteen fields through an
//                                     independent writer, a base log of ROWS / 10 rows written
//                                     ten times over (record numbers start again with each copy)
//   bench_big_log load FILE           loads FILE
//   bench_big_log sort FILE           loads FILE without sorting it, then times the sort by
//                                     record number (the peak is the load's and the sort's)
//   bench_big_log save FILE OUT       loads FILE, then saves it as OUT (the save is timed)
#include "ForeignLogWriter.h"
#include "ProcStatus.h"
#include "SampleLog.h"
#include "store/DataLogData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qsizetype kDefaultRows = 10'000'000;
constexpr double kFixedBytes = 50.0 * 1024 * 1024;

// Prints the figure line and returns 0 when the peak is within the target, 2 when not.
int report(const char *what, qint64 ms, qsizetype rows)
{
    const qint64 peak = statusBytes("VmHWM:");
    const double limit = 100.0 * double(rows) + kFixedBytes;
    std::printf("%-6s %lld rows: %.2f s, peak %.0f MB (%.1f bytes/row), target %.0f MB: %s\n", what,
                static_cast<long long>(rows), double(ms) / 1000.0, double(peak) / 1048576.0,
                double(peak) / double(rows), limit / 1048576.0,
                double(peak) <= limit ? "met" : "MISSED");
    return double(peak) <= limit ? 0 : 2;
}

int load(const QString &path, tq::LogTable &table)
{
    const tq::StoreStatus status = tq::DataLogData().readLogFile(table, path);
    if (!status.ok() || table.recordCount() == 0) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(status.message()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    QElapsedTimer clock;
    tq::LogTable table;
    if (mode == QLatin1String("write") && args.size() >= 2) {
        const qsizetype rows = args.size() > 2 ? args[2].toLongLong() : kDefaultRows;
        fillSampleLog(table, rows);
        clock.start();
        const tq::StoreStatus status = tq::DataLogData().saveToFile(table, args[1]);
        if (!status.ok()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(status.message()));
            return 1;
        }
        return report("write", clock.elapsed(), rows);
    }
    if (mode == QLatin1String("write-foreign") && args.size() >= 2) {
        const qsizetype rows = args.size() > 2 ? args[2].toLongLong() : kDefaultRows;
        QFile file(args[1]);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
            return 1;
        }
        clock.start();
        foreign::Writer writer(file);
        writer.begin();
        for (qsizetype i = 0; i < rows; ++i)
            writer.write(foreign::row(i));
        if (!writer.end()) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        return report("write", clock.elapsed(), rows);
    }
    if (mode == QLatin1String("write-copies") && args.size() >= 2) {
        const qsizetype rows = args.size() > 2 ? args[2].toLongLong() : kDefaultRows;
        QFile file(args[1]);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
            return 1;
        }
        clock.start();
        foreign::LogWriter writer(file);
        writer.begin();
        const qsizetype baseRows = std::max<qsizetype>(1, rows / 10);
        for (qsizetype i = 0; i < rows; ++i)
            writer.write(foreign::logRow(i, baseRows));
        if (!writer.end()) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        return report("write", clock.elapsed(), rows);
    }
    if (mode == QLatin1String("load") && args.size() == 2) {
        clock.start();
        if (const int failed = load(args[1], table))
            return failed;
        return report("load", clock.elapsed(), table.recordCount());
    }
    if (mode == QLatin1String("sort") && args.size() == 2) {
        const tq::StoreStatus status = tq::DataLogData().loadFromFile(table, args[1]);
        if (!status.ok()) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(status.message()));
            return 1;
        }
        clock.start();
        table.sortByRecordNumber();
        return report("sort", clock.elapsed(), table.recordCount());
    }
    if (mode == QLatin1String("save") && args.size() == 3) {
        if (const int failed = load(args[1], table))
            return failed;
        clock.start();
        const tq::StoreStatus status = tq::DataLogData().saveToFile(table, args[2]);
        if (!status.ok()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(status.message()));
            return 1;
        }
        return report("save", clock.elapsed(), table.recordCount());
    }
    std::fprintf(stderr, "usage: bench_big_log write|write-foreign|write-copies FILE [ROWS] | load "
                         "FILE | sort FILE | "
                         "save FILE OUT\n");
    return 2;
}
