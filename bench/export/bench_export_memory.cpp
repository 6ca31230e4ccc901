// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of an export of a large log with math channels and markers, as the window makes
// it: the log is loaded, three math channels computed and markers placed in the data module,
// and the process's peak resident memory (VmHWM) taken; then the rows are exported through the
// view the window's export and the command line share, and the peak taken again. The export
// may add at most 30 MB to what the loaded log holds.
//
//   bench_export_memory LOG OUT [MARKERS] [copies]   exports LOG to OUT (the kind by its
//                                          extension) with MARKERS markers (default 1000) spread
//                                          over its time; with "copies", through copies of the
//                                          log with the math and marker columns appended, as
//                                          exports were made before the view, to compare
#include "ProcStatus.h"
#include "analysis/DerivedLog.h"
#include "analysis/MathChannels.h"
#include "app/DMTarn1.h"
#include "export/ExportRows.h"
#include "export/ExportSettings.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_export_memory LOG OUT [MARKERS]\n");
        return 2;
    }
    const int markerCount = args.size() > 2 ? args[2].toInt() : 1000;
    const bool copies = args.size() > 3 && args[3] == QLatin1String("copies");
    // A settings file of nobody's: the data module reads one.
    QTemporaryDir folder;
    tq::TDMTarn1 dm(folder.path(), folder.filePath(QStringLiteral("none.ini")));
    tq::LogTable &log = *dm.DataLog();
    if (const tq::StoreStatus status = tq::DataLogData().readLogFile(log, args[0]);
        !status.ok() || log.recordCount() == 0) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(status.message()));
        return 1;
    }
    QString error;
    if (!dm.SetMathChannels(
            {{QStringLiteral("Lambda"),
              QStringLiteral("FR1 / 14.7"),
              {},
              QStringLiteral("0.00"),
              {},
              {}},
             {QStringLiteral("Prev RPM"), QStringLiteral("RPM[-1]"), {}, {}, {}, {}},
             {QStringLiteral("Duty"),
              QStringLiteral("InjMS * RPM / 1200"),
              {},
              QStringLiteral("0.0"),
              {},
              {}}},
            &error)) {
        std::fprintf(stderr, "math channels: %s\n", qPrintable(error));
        return 1;
    }
    const int time = log.fieldIndex(u"LogTime");
    const double first = log.floatValue(0, time);
    const double last = log.floatValue(log.recordCount() - 1, time);
    QList<tq::LogMarker> markers;
    for (int i = 0; i < markerCount; ++i)
        markers.append({first + (last - first) * (i + 0.5) / markerCount,
                        QStringLiteral("marker %1").arg(i + 1)});
    dm.SetMarkers(markers);
    const qint64 held = statusBytes("VmHWM:");

    QElapsedTimer clock;
    clock.start();
    tq::ExportScope scope;
    scope.math = dm.Math();
    scope.markers = dm.Markers();
    tq::ExportSettings settings;
    settings.showFile = false;
    tq::ExportRows rows(log);
    tq::LogTable derived(QList<tq::FieldDef>{});
    if (copies) {
        tq::derivedLog(log, *dm.Math(), nullptr, derived);
        tq::appendMarkerColumn(derived, dm.Markers());
    } else if (!tq::rowsToExport(log, scope, settings, rows, &error)) {
        std::fprintf(stderr, "rows: %s\n", qPrintable(error));
        return 1;
    }
    const tq::ExportOutcome outcome =
        copies ? tq::runExport(derived, args[1], settings) : tq::runExport(rows, args[1], settings);
    if (!outcome.ok) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(outcome.error));
        return 1;
    }
    const qint64 peak = statusBytes("VmHWM:");
    const double added = double(peak - held) / 1048576.0;
    std::printf("export %s%lld rows, 3 math channels, %d markers: %.2f s; loaded log %.0f MB, "
                "peak %.0f MB (+%.1f MB), target +30 MB: %s\n",
                copies ? "through copies, " : "", static_cast<long long>(log.recordCount()),
                markerCount, double(clock.elapsed()) / 1000.0, double(held) / 1048576.0,
                double(peak) / 1048576.0, added, added <= 30.0 ? "met" : "MISSED");
    return added <= 30.0 ? 0 : 2;
}
