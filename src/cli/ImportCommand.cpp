// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportCommand.h"

#include "CliPrompts.h"
#include "analysis/MathChannelList.h"
#include "app/StartupSettings.h"
#include "import/LogImport.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace tq::cli {

// Reads convert's input into a LogTable and, for a .tlg output, saves that table with its markers
// beside it. The file suffix alone, in any letter case, decides whether the input is imported as
// text or read as a log file. runConvertToLog() calls readConvertInput() first and passes on its
// exit code, so a failed read leaves an existing output untouched.
bool isTextLog(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == u"csv" || suffix == u"txt" || suffix == u"msl" || suffix == u"tsv" ||
           suffix == u"tab";
}

// Ignores letter case, so RUN.TLG counts as a log file too.
bool isLogFileOutput(const QString &file)
{
    return QFileInfo(file).suffix().compare(u"tlg", Qt::CaseInsensitive) == 0;
}

// The import is driven in a fixed order: row rate, stoichiometric ratio and derived names are set
// before open(), the --map corrections are applied to the opened file, and read() then fills the
// table.
int readConvertInput(const GlobalOptions &g, const ConvertOptions &o, LogTable &table,
                     QList<LogMarker> *markers)
{
    const QString &file = o.input;
    if (!isTextLog(file)) {
        // Options that would have no effect on a log file are refused rather than silently
        // ignored.
        if (!o.map.isEmpty() || o.rate > 0) {
            std::fprintf(stderr,
                         "tarnquillo-cli: --map and --rate apply to text logs (.csv, .txt, .msl, "
                         ".tsv), not to %s\n",
                         qPrintable(file));
            return Usage;
        }
        QString error;
        return readLog(file, table, &error) ? Success : fail(error);
    }
    LogImport import;
    if (o.rate > 0)
        import.setRowRate(o.rate);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString settingsFile =
        g.settingsFile.isEmpty() ? settingsFileNameFor(folder) : g.settingsFile;
    import.setStoichiometric(readStartupSettings(folder, settingsFile).airFuel.stoichiometric);
    if (!o.channelsFile.isEmpty()) {
        QList<MathChannel> channels;
        QString error;
        if (!loadMathChannelsFile(o.channelsFile, &channels, &error))
            return fail(QStringLiteral("%1: %2").arg(o.channelsFile, error));
        // Only the names are handed to the import; the formulas are not evaluated here.
        QStringList names;
        for (const MathChannel &c : channels)
            names << c.name;
        import.setDerivedNames(names);
    }
    if (!import.open(file))
        return fail(QStringLiteral("%1: %2").arg(file, import.error().message));
    QString error;
    // A mapping that cannot be applied is a mistake in the command line, hence Usage and not
    // Failure.
    if (!o.map.isEmpty() && !import.applyMappingText(o.map, &error)) {
        std::fprintf(stderr, "tarnquillo-cli: --map: %s\n", qPrintable(error));
        return Usage;
    }
    if (!import.read(table))
        return fail(QStringLiteral("%1: %2").arg(file, import.error().message));
    for (const QString &note : import.notes())
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(note));
    // A caller that passes no list cannot keep the markers, so their number is reported instead of
    // dropping them silently.
    if (markers)
        *markers = import.markers();
    else if (!import.markers().isEmpty())
        std::fprintf(stderr, "%s: %lld marker(s) not exported; a log file (.tlg) keeps them\n",
                     qPrintable(file), static_cast<long long>(import.markers().size()));
    return Success;
}

int runConvertToLog(const GlobalOptions &g, const ConvertOptions &o)
{
    LogTable table;
    QList<LogMarker> markers;
    if (const int code = readConvertInput(g, o, table, &markers); code != Success)
        return code;
    // Asked only after the input was read, so nobody confirms a replacement for a log that cannot
    // be loaded.
    CliPrompts prompts(g.yes);
    if (QFileInfo::exists(o.output) &&
        !prompts.ask(QStringLiteral("%1 exists. Replace it?").arg(o.output)))
        return fail(QStringLiteral("%1 exists; not replaced").arg(o.output));
    const StoreStatus st = DataLogData().saveToFile(table, o.output);
    if (!st.ok())
        return fail(QStringLiteral("%1: %2").arg(o.output, st.message()));
    std::fprintf(stderr, "%lld record(s) saved to %s\n",
                 static_cast<long long>(table.recordCount()), qPrintable(o.output));
    // The markers go beside the log, as the window keeps them; none removes a stale notes file.
    QString error;
    // The log is already written at this point: if the notes fail, the command reports failure but
    // the new log file remains.
    if (!saveLogNotesAs(o.output, markers, &error))
        return fail(error);
    if (!markers.isEmpty())
        std::fprintf(stderr, "%lld marker(s) saved to %s\n", static_cast<long long>(markers.size()),
                     qPrintable(logNotesFileName(o.output)));
    return Success;
}

} // namespace tq::cli
