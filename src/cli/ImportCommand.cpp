// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportCommand.h"

#include "CliPrompts.h"
#include "app/LogImport.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QFileInfo>

#include <cstdio>

namespace tq::cli {

// Judges by the text after the last dot alone, in any letter case: "run.2.CSV" gives "csv" and is
// a text log. A name without a suffix matches nothing here, so readConvertInput() takes it for a
// log file.
bool isTextLog(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == u"csv" || suffix == u"txt" || suffix == u"msl" || suffix == u"tsv" ||
           suffix == u"tab";
}

bool isLogFileOutput(const QString &file)
{
    return QFileInfo(file).suffix().compare(u"tlg", Qt::CaseInsensitive) == 0;
}

int readConvertInput(const QString &file, const QString &map, LogTable &table)
{
    // A log file's fields are fixed by its format, so a map given with one is refused as a usage
    // error before the file is touched.
    if (!isTextLog(file)) {
        if (!map.isEmpty()) {
            std::fprintf(stderr,
                         "tarnquillo-cli: --map applies to text logs (.csv, .txt, .msl, .tsv), "
                         "not to %s\n",
                         qPrintable(file));
            return Usage;
        }
        QString error;
        return readLog(file, table, &error) ? Success : fail(error);
    }
    LogImport import;
    // The order matters: open() first guesses the columns, the map then corrects that guess, and
    // read() fills the table by the result.
    if (!import.open(file))
        return fail(QStringLiteral("%1: %2").arg(file, import.error().message));
    QString error;
    if (!map.isEmpty() && !import.applyMappingText(map, &error)) {
        std::fprintf(stderr, "tarnquillo-cli: --map: %s\n", qPrintable(error));
        return Usage;
    }
    if (!import.read(table))
        return fail(QStringLiteral("%1: %2").arg(file, import.error().message));
    return Success;
}

// Of the convert options only input, map and output count here. The input is read before the
// question about replacing, so an unreadable log never leads to a prompt and leaves an existing
// output as it was.
int runConvertToLog(const GlobalOptions &g, const ConvertOptions &o)
{
    LogTable table;
    if (const int code = readConvertInput(o.input, o.map, table); code != Success)
        return code;
    CliPrompts prompts(g.yes);
    if (QFileInfo::exists(o.output) &&
        !prompts.ask(QStringLiteral("%1 exists. Replace it?").arg(o.output)))
        return fail(QStringLiteral("%1 exists; not replaced").arg(o.output));
    const StoreStatus st = DataLogData().saveToFile(table, o.output);
    if (!st.ok())
        return fail(QStringLiteral("%1: %2").arg(o.output, st.message()));
    std::fprintf(stderr, "%lld record(s) saved to %s\n",
                 static_cast<long long>(table.recordCount()), qPrintable(o.output));
    return Success;
}

} // namespace tq::cli
