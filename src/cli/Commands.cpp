// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "AnalysisCommands.h"
#include "CliPrompts.h"
#include "ImportCommand.h"
#include "analysis/DerivedLog.h"
#include "analysis/LogReport.h"
#include "app/DMTarn1.h"
#include "app/LinkRate.h"
#include "app/LogRepair.h"
#include "app/LoggerCommands.h"
#include "app/SavedDownload.h"
#include "app/StartupSettings.h"
#include "app/TarnLoggerLink.h"
#include "common/Platform.h"
#include "export/ExportOptionsFile.h"
#include "export/ExportSettings.h"
#include "link/EcuMemoryMap.h"
#include "link/TarnComPort.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace tq::cli {

namespace {

// Runs the commands for the logger and for log files: each run function takes the parsed options,
// does its work and returns the exit code, with results on stdout and reasons and progress on
// stderr. Commands that talk to one logger choose its port through linkChoice(), while the scan
// tries the ports in turn. connect() hands its caller an open link or a reason, and fail() turns a
// reason into the Failure code. The keys listed here stand in the bit order of the channel mask.
const char *const kChannelKeys[LogChannelCount] = {"rpm",      "load",     "af",      "timing",
                                                   "tps",      "injector", "battery", "engine-temp",
                                                   "air-temp", "staged"};

// Writes UTF-8 whatever the locale is, and flushes so that the text keeps its place among the
// unbuffered messages on stderr.
void printOut(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printJson(const QJsonObject &o)
{
    printOut(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
}

// The first source that names a port wins: the device option, then the port option, then the
// settings file. With either option given the settings file is not read, so its warnings do not
// appear.
LinkChoice linkChoice(const GlobalOptions &g)
{
    LinkChoice c;
    if (!g.device.isEmpty()) {
        c.device = g.device;
        return c;
    }
    if (g.port >= 0) {
        c.port = g.port;
        return c;
    }
    const QString folder = QCoreApplication::applicationDirPath();
    const QString file = g.settingsFile.isEmpty() ? settingsFileNameFor(folder) : g.settingsFile;
    // This warning is looked for only when the file name was worked out from the program's folder;
    // a settings file given as an option skips it.
    if (const QString missing =
            g.settingsFile.isEmpty() ? QString() : namedSettingsFileWarning(file);
        !missing.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(missing));
    const StartupSettings s = readStartupSettings(folder, file);
    if (!s.warning.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(s.warning));
    c.port = s.comPort;
    c.device = s.device;
    return c;
}

// Opens the link and finds the logger; on failure prints why and returns null.
std::unique_ptr<TarnLoggerLink> connect(const GlobalOptions &g, QString *error)
{
    auto link = std::make_unique<TarnLoggerLink>(linkChoice(g));
    // A logger whose records no longer match its configuration stays marked from one run of
    // the tool to the next, until it is erased or set back.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Set before open(), so the link knows the file by the time it meets the logger. If the folder
    // cannot be made the link still opens, but without that file.
    if (QDir().mkpath(folder))
        link->setStaleRecordsFile(QDir(folder).filePath(QStringLiteral("stale-records.json")));
    if (!link->open(error))
        return nullptr;
    return link;
}

// Bit c of the mask selects key c, so a mask of 5 (bits 0 and 2) gives rpm and af. Bits from
// LogChannelCount up are ignored.
QJsonArray channelNames(unsigned mask)
{
    QJsonArray a;
    for (int c = 0; c < LogChannelCount; ++c) {
        if (mask & (1u << c))
            a.append(QLatin1String(kChannelKeys[c]));
    }
    return a;
}

// Ctrl+C during a download acts as "Stop Reading". The handler only writes to a pipe; the
// event loop that waits for the logger picks it up.
} // namespace

// Returns the code so that a command can end with "return fail(...)". Mistakes in the options
// print their own message and return Usage instead.
int fail(const QString &reason)
{
    std::fprintf(stderr, "tarnquillo-cli: %s\n", qPrintable(reason));
    return Failure;
}

// Opens the link itself instead of through connect(), because a missing logger is an answer to
// report here, and the link is still needed for its device name after a failed open().
int runStatus(const GlobalOptions &g)
{
    auto link = std::make_unique<TarnLoggerLink>(linkChoice(g));
    QString error;
    const bool attached = link->open(&error);
    // A unit that answers but holds rate 0 has no logger: the download's rule.
    const bool found = attached && loggerFound(*link);
    // The port did open, so the reason to report is the missing logger.
    if (attached && !found)
        error = QString::fromLatin1(kCantFindLogger);
    // The same keys are present with or without a logger; without one the record size is 0, the
    // channel list is empty and "status" holds the reason.
    if (g.json) {
        printJson(
            QJsonObject{{"attached", attached},
                        {"logger", found},
                        {"status", found ? QString() : error},
                        {"device", link->deviceName()},
                        {"recordSize", found ? link->logRecordSize() : 0},
                        {"channels", found ? channelNames(link->channelMask()) : QJsonArray()}});
        return found ? Success : Failure;
    }
    if (!found)
        return fail(error);
    QStringList names;
    for (const QJsonValue &v : channelNames(link->channelMask()))
        names << v.toString();
    printOut(QStringLiteral("logger found on %1\nrecord size: %2 bytes\nchannels: %3\n")
                 .arg(link->deviceName())
                 .arg(link->logRecordSize())
                 .arg(names.isEmpty() ? QStringLiteral("none") : names.join(u',')));
    return Success;
}

// Works in an order that protects the records: the output is checked before the logger is touched,
// and the table is saved after the optional repair, also when the logger fell silent after some
// rows. Success means that the log is in the file asked for and the logger answered to the end.
int runDownload(const GlobalOptions &g, const QString &output, bool repair)
{
    CliPrompts prompts(g.yes);
    if (QFileInfo::exists(output) &&
        !prompts.ask(QStringLiteral("%1 exists. Replace it?").arg(output)))
        return fail(QStringLiteral("%1 exists; not replaced").arg(output));

    // A download must never be lost to a save that was bound to fail.
    const QFileInfo target(output);
    // The folder is tested and not the file, which need not exist yet.
    if (!target.absoluteDir().exists() || !QFileInfo(target.absolutePath()).isWritable())
        return fail(QStringLiteral("cannot write to the folder of %1").arg(output));

    QString error;
    auto link = connect(g, &error);
    if (!link)
        return fail(error);

    LogTable table;
    LogState state;
    LogDownload download(*link, table, state, prompts);
    ProgressPrinter progress;
    // The callback refers to progress, which therefore has to live until run() has returned.
    download.onProgress = [&](const DownloadProgress &p) { progress.update(p); };

    // Ctrl+C stops the download after the record being read; the rows so far are saved.
    auto interrupt = std::make_unique<InterruptWatcher>();
    // Without the handler Ctrl+C would end the process and lose the rows read so far, so no
    // download is started.
    if (!interrupt->isWatching())
        return fail(QStringLiteral("cannot set up the interrupt handler"));
    // The watcher is also the context of the connection, so resetting it below removes this call
    // to download.stop() as well.
    QObject::connect(interrupt.get(), &InterruptWatcher::interrupted, interrupt.get(),
                     [&] { download.stop(); });
    const DownloadResult result = download.run();
    progress.finish();
    interrupt.reset(); // a repair below still runs events, and Ctrl+C ends it as usual

    // The prompt already said "Cant find logger", or that the layout does not fit.
    if (result.outcome == DownloadOutcome::NoLogger ||
        result.outcome == DownloadOutcome::LayoutMismatch)
        return Failure;
    // Nothing was read, so an existing output file stays as it is, even when its replacement was
    // agreed to.
    if (result.rows == 0)
        return result.outcome == DownloadOutcome::StoppedAnswering
                   ? Failure
                   : fail(QStringLiteral("no records were read; no file written"));
    // The notice gives the count and the first; a user checking the log needs them all.
    const auto listDamaged = [](const std::vector<int> &records) {
        if (records.empty())
            return;
        QStringList numbers;
        for (int n : records)
            numbers << QString::number(n);
        std::fprintf(stderr, "Records that may be damaged: %s\n", qPrintable(numbers.join(u' ')));
    };
    listDamaged(result.noisyRecords);
    // Only a logger that still answers can be asked again; after StoppedAnswering the rows are
    // saved as they were read.
    if (repair && !result.noisyRecords.empty() &&
        result.outcome != DownloadOutcome::StoppedAnswering) {
        std::fprintf(stderr, "Re-reading %zu records\n", result.noisyRecords.size());
        ProgressPrinter repairProgress;
        // Works on the table in place and can drop rows at its end, so from here on
        // table.recordCount() is the length of the log and result.rows may be too high.
        const RepairResult repaired = repairNoisyRecords(
            *link, table, result.settings, result.noisyRecords,
            [&](const DownloadProgress &p) { repairProgress.update(p); }, result.blankRecords);
        repairProgress.finish();
        std::fprintf(stderr, "%zu records repaired\n", repaired.repaired.size());
        if (repaired.droppedRows > 0)
            std::fprintf(stderr,
                         "The log ends at record %lld: %lld rows read past its end dropped\n",
                         static_cast<long long>(table.recordCount()),
                         static_cast<long long>(repaired.droppedRows));
        if (repaired.linkFailed)
            std::fprintf(stderr, "The logger stopped answering during the repair.\n");
        // Records that stay noisy do not change the exit code; the notice and the list tell the
        // user which ones to check.
        if (!repaired.stillNoisy.empty()) {
            prompts.notice(noiseMessage(repaired.stillNoisy));
            listDamaged(repaired.stillNoisy);
        }
    }

    // Kept somewhere rather than lost: the per-user data folder, then the temporary folder.
    const SavedDownload saved = saveDownloadedLog(table, output);
    // A log kept in one of the other places still counts as a failure, so that a script does not
    // take the output file for written.
    if (saved.where != SavedDownload::Where::Target)
        return fail(saved.message);
    // Exchanges per second, for example 500 in 20 s give 25.0/s; a duration of zero gives 0
    // instead of a division by zero. The hint weighs this rate against the baud rate and the
    // record size.
    const double rate = result.seconds > 0 ? double(result.exchanges) / result.seconds : 0.0;
    const QString slow = slowLinkHint(rate, link->port().BaudRate(), link->logRecordSize());
    std::fprintf(stderr, "%lld records written to %s (%lld record exchanges in %.2f s: %.1f/s)%s\n",
                 static_cast<long long>(table.recordCount()), qPrintable(output),
                 static_cast<long long>(result.exchanges), result.seconds, rate,
                 slow.isEmpty() ? "" : qPrintable(QStringLiteral("; ") + slow));
    // The rows are saved by now, but the log may lack its end, and the exit code has to show that.
    if (result.outcome == DownloadOutcome::StoppedAnswering)
        return Failure;
    return Success;
}

// Connects before anything is asked, so the user is not questioned about a logger that cannot be
// reached.
int runErase(const GlobalOptions &g)
{
    QString error;
    auto link = connect(g, &error);
    if (!link)
        return fail(error);
    CliPrompts prompts(g.yes);
    // There is no default case, which lets the compiler point out an outcome added later; the
    // return after the switch serves values outside the enum.
    switch (eraseLogger(*link, prompts)) {
    case EraseOutcome::Erased:
        return Success;
    case EraseOutcome::Declined:
        return fail(QStringLiteral("not erased"));
    case EraseOutcome::NotConfirmed:
        return fail(QStringLiteral("the logger did not confirm the erase"));
    }
    return Failure;
}

int runConfigShow(const GlobalOptions &g)
{
    QString error;
    auto link = connect(g, &error);
    if (!link)
        return fail(error);
    const LoggerConfiguration cfg = readLoggerConfiguration(*link);
    if (g.json) {
        QJsonArray settings;
        for (const ConfigValue &v : cfg.values) {
            QJsonObject o{
                {"key", v.key}, {"caption", v.caption}, {"location", v.location}, {"read", v.read}};
            // "value" and "text" are present only for a setting that was read, so a reader of the
            // JSON has to look at "read" first.
            if (v.read) {
                o["value"] = v.value;
                o["text"] = v.text;
            }
            settings.append(o);
        }
        printJson(QJsonObject{{"settings", settings},
                              {"maxLoggingMinutes", cfg.logMinutes},
                              {"maxLoggingTime", cfg.logTimeText}});
        return Success;
    }
    QString out;
    QTextStream ts(&out);
    // A field width stays in force in QTextStream until it is changed. Setting it back to 0 before
    // the last column keeps the text and the line end from being padded.
    for (const ConfigValue &v : cfg.values)
        ts << qSetFieldWidth(12) << Qt::left << v.key << qSetFieldWidth(6) << v.location
           << qSetFieldWidth(0) << (v.read ? v.text : QStringLiteral("(no answer)")) << "\n";
    ts << "Maximum Logging Time: " << cfg.logTimeText << "\n";
    printOut(out);
    return Success;
}

// The assignments are parsed before the link is opened, so a mistyped one returns Usage without
// any contact with the logger.
int runConfigSet(const GlobalOptions &g, const QStringList &assignments)
{
    std::map<int, int> changes;
    QString error;
    if (!parseConfigAssignments(assignments, &changes, &error)) {
        std::fprintf(stderr, "tarnquillo-cli: %s\n", qPrintable(error));
        return Usage;
    }
    auto link = connect(g, &error);
    if (!link)
        return fail(error);
    CliPrompts prompts(g.yes);
    const ConfigChangeResult result = applyLoggerConfiguration(*link, prompts, changes);
    if (!result.ok)
        return fail(result.message);
    std::fprintf(stderr, "%s\n", qPrintable(result.message));
    return Success;
}

// Ignores the port, device and settings file options and tries each serial port of the system. The
// exit code answers whether a logger was found: Success for at least one, Failure for none, with
// the list printed either way.
int runScan(const GlobalOptions &g)
{
    const auto ports = QSerialPortInfo::availablePorts();
    QJsonArray found;
    QJsonArray others; // each port without a logger, and why (no rights, no answer, ...)
    QString out;
    for (const QSerialPortInfo &info : ports) {
        // Local to the loop body, so each link is destroyed before the next port is tried.
        TarnLoggerLink link(LinkChoice{0, info.systemLocation()});
        QString error;
        const bool ok = link.open(&error);
        if (ok)
            found.append(info.systemLocation());
        else
            others.append(QJsonObject{{"device", info.systemLocation()}, {"reason", error}});
        out += QStringLiteral("%1: %2\n")
                   .arg(info.systemLocation(), ok ? QStringLiteral("logger") : error);
    }
    if (g.json)
        printJson(QJsonObject{{"loggers", found}, {"others", others}});
    else
        printOut(out.isEmpty() ? QStringLiteral("no serial ports found\n") : out);
    return found.isEmpty() ? Failure : Success;
}

// Writes *error only on failure, so the pointer must not be null and a caller's earlier text
// survives a good read.
bool readLog(const QString &file, LogTable &table, QString *error)
{
    DataLogData format;
    const StoreStatus st = format.readLogFile(table, file);
    if (!st.ok())
        *error = QStringLiteral("%1: %2").arg(file, st.message());
    return st.ok();
}

int runInfo(const GlobalOptions &g, const QString &file)
{
    LogTable table;
    QString error;
    if (!readLog(file, table, &error))
        return fail(error);
    const LogSummary s = summarize(table);
    if (g.json)
        printJson(toJson(s));
    else
        printOut(describe(s));
    return Success;
}

int runDump(const GlobalOptions &, const QString &file)
{
    LogTable table;
    QString error;
    if (!readLog(file, table, &error))
        return fail(error);
    // The dump goes straight into a stream on stdout instead of through printOut(), so no string
    // with the whole text is built here. The stream has a buffer of its own, hence the flush
    // before returning.
    QTextStream ts(stdout);
    dumpLog(table, ts);
    ts.flush();
    return Success;
}

namespace {
// A log file holds the log's own fields and rows as read: an export kind or an export choice
// given with one would be ignored, and the file written would not be the one asked for.
int checkLogFileOutput(const ConvertOptions &o)
{
    // An empty kind passes, and so does "tlg" in upper or lower case.
    if (!o.kind.isEmpty() && o.kind.compare(u"tlg", Qt::CaseInsensitive) != 0) {
        std::fprintf(stderr,
                     "tarnquillo-cli: --kind %s conflicts with \"%s\", a log file (.tlg); "
                     "name the output .%s or leave --kind out\n",
                     qPrintable(o.kind), qPrintable(o.output), qPrintable(o.kind.toLower()));
        return Usage;
    }
    QStringList ignored;
    // Pairs "was it given" with the option's name. An export option added to ConvertOptions needs
    // an entry here, or it would be dropped silently for a log file. The column map and the rate
    // are absent because they describe the input. Lists and plain strings count as given when not
    // empty, the two number formats as soon as they are set.
    const std::pair<bool, const char *> choices[] = {{!o.fields.isEmpty(), "--fields"},
                                                     {!o.captions.isEmpty(), "--caption"},
                                                     {o.intFormat.has_value(), "--int-format"},
                                                     {o.floatFormat.has_value(), "--float-format"},
                                                     {!o.userFormats.isEmpty(), "--user-format"},
                                                     {!o.header.isEmpty(), "--header"},
                                                     {!o.footer.isEmpty(), "--footer"},
                                                     {o.noCaptions, "--no-captions"},
                                                     {!o.title.isEmpty(), "--title"},
                                                     {!o.optionsFile.isEmpty(), "--options"},
                                                     {!o.range.isEmpty(), "--range"},
                                                     {!o.channelsFile.isEmpty(), "--channels"},
                                                     {!o.filter.isEmpty(), "--filter"},
                                                     {o.lambda > 0, "--lambda"}};
    for (const auto &[given, name] : choices)
        if (given)
            ignored << QLatin1String(name);
    if (!ignored.isEmpty()) {
        std::fprintf(stderr, "tarnquillo-cli: %s %s for exports, not for the log file \"%s\"\n",
                     qPrintable(ignored.join(QStringLiteral(", "))),
                     ignored.size() > 1 ? "are" : "is", qPrintable(o.output));
        return Usage;
    }
    return Success;
}
} // namespace

// Mistakes in the options are reported before the input is read. The rows are then built twice:
// once with default settings, to learn which fields exist, and once with the final settings, for
// the file itself. The question about replacing the output comes between the two.
int runConvert(const GlobalOptions &g, const ConvertOptions &o)
{
    // A log file as output takes a path of its own; the export settings below play no part in it.
    if (isLogFileOutput(o.output)) {
        if (const int code = checkLogFileOutput(o); code != Success)
            return code;
        return runConvertToLog(g, o);
    }
    ExportOptions options;
    bool optionsLoaded = false;
    if (!o.optionsFile.isEmpty()) {
        QString error;
        if (!loadExportOptions(o.optionsFile, options, &error))
            return fail(error);
        optionsLoaded = true;
    }
    // An explicit kind comes first, then the output's extension, then the kind in the saved
    // options. So --kind csv with out.txt writes csv, and saved options decide only when the
    // extension says nothing.
    std::optional<ExportKind> kind;
    if (!o.kind.isEmpty()) {
        // Made into a file name so that one lookup serves both the option and the extension: "csv"
        // is looked up as "x.csv".
        kind = exportKindForFileName(QStringLiteral("x.") + o.kind);
        if (!kind) {
            std::fprintf(stderr, "tarnquillo-cli: unknown kind \"%s\" (xls, txt, csv, dbf, msl)\n",
                         qPrintable(o.kind));
            return Usage;
        }
    } else if (exportKindForFileName(o.output)) {
        kind = exportKindForFileName(o.output);
    } else if (optionsLoaded) {
        kind = options.kind;
    } else {
        std::fprintf(stderr, "tarnquillo-cli: cannot tell the kind from \"%s\"; use --kind\n",
                     qPrintable(o.output));
        return Usage;
    }
    for (const QStringList *pairs : {&o.captions, &o.userFormats}) {
        for (const QString &pair : *pairs) {
            // The name before the "=" must not be empty: "RPM=Speed" has it at index 3 and passes,
            // "=Speed" (0) and "Speed" (-1) do not. An empty value, as in "RPM=", is accepted.
            if (pair.indexOf(u'=') <= 0) {
                std::fprintf(stderr, "tarnquillo-cli: expected NAME=VALUE, got \"%s\"\n",
                             qPrintable(pair));
                return Usage;
            }
        }
    }
    std::optional<ExportTimeRange> range;
    if (!o.range.isEmpty()) {
        const QStringList ends = o.range.split(u':');
        bool okFrom = false, okTo = false;
        // "10:20.5" gives 10 and 20.5. With more or fewer than two parts both flags stay false and
        // the range is refused, as is one with an open end such as "10:".
        const double from = ends.size() == 2 ? ends[0].trimmed().toDouble(&okFrom) : 0.0;
        const double to = ends.size() == 2 ? ends[1].trimmed().toDouble(&okTo) : 0.0;
        // Written as !(from <= to) and not as from > to, because a comparison with NaN is false
        // and NaN is refused this way.
        if (!okFrom || !okTo || !(from <= to)) {
            std::fprintf(stderr,
                         "tarnquillo-cli: expected --range FROM:TO in seconds with FROM "
                         "<= TO, got \"%s\"\n",
                         qPrintable(o.range));
            return Usage;
        }
        range = ExportTimeRange{from, to};
    }

    // Owns the log, the math channels and the filter mask that the references and pointers below
    // lead to, so it has to live until the export is done.
    const std::unique_ptr<TDMTarn1> dm = dataModule(g);
    LogTable &log = *dm->DataLog();
    if (const int code = readConvertInput(g, o, log); code != Success)
        return code;
    // Runs before the rows are built, so that --fields can name a math channel and the filter is
    // in place.
    if (const int code = deriveLog(*dm, o.channelsFile, o.filter); code != Success)
        return code;
    // The fields the window's export offers: the log's, then its math channels. (The markers of
    // an import are said not to be exported: a log file keeps them.)
    ExportScope scope;
    scope.math = dm->Math();
    scope.mask = &dm->FilterMask();
    ExportRows rows(log);
    // Default settings here, not those of the user: this pass serves to check the names given with
    // --fields.
    if (QString error; !rowsToExport(log, scope, ExportSettings(), rows, &error))
        return fail(error);
    for (const QString &f : o.fields) {
        if (rows.fieldIndex(f) < 0)
            return fail(QStringLiteral("%1 has no field \"%2\"").arg(o.input, f));
    }
    CliPrompts prompts(g.yes);
    // Asked only once the input has been read and the field names hold, so nobody agrees to a
    // replacement that then fails for those reasons.
    if (QFileInfo::exists(o.output) &&
        !prompts.ask(QStringLiteral("%1 exists. Replace it?").arg(o.output)))
        return fail(QStringLiteral("%1 exists; not replaced").arg(o.output));

    ExportSettings &s = options.settings;
    s.showFile = false;
    // An option that was given replaces the whole list from the options file, it does not add to
    // it; one that was not given leaves the loaded value or the default.
    if (!o.fields.isEmpty())
        s.exportedFields = o.fields;
    if (!o.captions.isEmpty())
        s.captions = o.captions;
    if (!o.userFormats.isEmpty())
        s.userFormats = o.userFormats;
    if (o.intFormat)
        s.integerFormat = *o.intFormat;
    if (o.floatFormat)
        s.floatFormat = *o.floatFormat;
    if (!o.header.isEmpty())
        s.header = o.header;
    if (!o.footer.isEmpty())
        s.footer = o.footer;
    s.colHeaders = !o.noCaptions;
    s.title = o.title;
    // The kind is certain to be set here, since each path that could not find one has returned
    // above.
    if (s.title.isEmpty() && *kind == ExportKind::Msl)
        s.title = QString::fromLatin1(kApplicationTitle);
    s.timeRange = range;
    // The scale is the reciprocal of the ratio: with --lambda 14.7 a recorded 14.7 becomes 1.0 and
    // 13.23 becomes 0.9.
    if (o.lambda > 0)
        s.airFuelScale = 1.0 / o.lambda;
    // Fills the rows again, now with the chosen fields, time range and scale; the rows of the
    // first pass are not the ones to export.
    if (QString error; !rowsToExport(log, scope, s, rows, &error))
        return fail(error);
    const ExportOutcome outcome = runExport(rows, o.output, s, kind);
    if (!outcome.ok)
        return fail(outcome.error);
    std::fprintf(stderr, "%s\n", qPrintable(exportedRecordsMessage(outcome.lastRecord)));
    return Success;
}

} // namespace tq::cli
