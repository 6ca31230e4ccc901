// SPDX-License-Identifier: GPL-3.0-or-later
// tarnquillo-cli: the logger and log files from a terminal, sharing the core library with the
// desktop program.
#include "AnalysisCommands.h"
#include "Commands.h"
#include "CorrectCommand.h"
#include "FindingsCommands.h"
#include "app/Version.h"
#include "common/Platform.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QFileInfo>
#ifdef TQ_CLI_PLOT
#include "PlotCommand.h"
#include "ui/common/PlotPicture.h"

#include <QApplication>
#endif

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tq::cli;

int main(int argc, char **argv)
{
    // The plain Unix event dispatcher wakes faster than the GLib one, and a program without
    // windows has nothing to share a GLib main loop with; every record exchange waits on it.
    qputenv("QT_NO_GLIB", "1");
    // Tables, JSON and messages keep their bytes on Windows too: what goes to standard output
    // is what -o writes to a file, and a pipe into another tool sees the same line ends.
    tq::setBinaryStandardStreams();

    CLI::App app{"Tarn Quillo: download, inspect and convert ECU data logs"};
    app.require_subcommand(1);
    app.fallthrough();
    app.set_version_flag("--version",
                         tq::versionText(QStringLiteral("tarnquillo-cli")).toStdString());

    int port = -1;
    std::string device, settings;
    bool yes = false, json = false;
    app.add_option("--port", port, "Serial port number (1 = first serial port)")
        ->check(CLI::Range(0, 255));
    app.add_option("--device", device, "Serial device path; overrides --port");
    app.add_option("--settings", settings, "Settings file to take the port from");
    app.add_flag("-y,--yes", yes, "Answer every question with Yes");
    app.add_flag("--json", json, "Machine-readable output (status, config, info, table, correct)");

    std::string file, output;
    std::vector<std::string> assignments;

    auto *status = app.add_subcommand("status", "Find the logger and show its record layout");
    auto *download = app.add_subcommand("download", "Download the logger into a log file");
    download->add_option("-o,--output", output, "Log file to write (.tlg)")->required();
    bool repair = false;
    download->add_flag("--repair", repair,
                       "Re-read records that stray bytes on the line may have damaged, and "
                       "replace each when two clean reads of it agree (at most three reads)");
    auto *erase = app.add_subcommand("erase", "Erase the logger's memory");
    auto *config = app.add_subcommand("config", "Show or change the logger configuration");
    auto *configSet = config->add_subcommand("set", "Change settings: rate=5 channels=rpm,load "
                                                    "start-rpm=1500 stop-rpm=1000 stop-delay=10 "
                                                    "ecu=brava boost=normal <channel>=on|off");
    configSet->add_option("assignments", assignments, "key=value pairs")->required();
    auto *scan = app.add_subcommand("scan", "Try every serial port and report the loggers");
    auto *info = app.add_subcommand("info", "Describe a log file");
    info->add_option("file", file, "Log file")->required()->check(CLI::ExistingFile);
    auto *dump = app.add_subcommand("dump", "Print a log file's rows as tab-separated text");
    dump->add_option("file", file, "Log file")->required()->check(CLI::ExistingFile);

    ConvertOptions conv;
    std::string convIn, convOut, convKind, intFormat, floatFormat, title, optionsFile, range;
    std::vector<std::string> fields, captions, userFormats, headerLines, footerLines;
    bool noCaptions = false;
    bool intGiven = false, floatGiven = false;
    auto *convert = app.add_subcommand(
        "convert", "Export a log file to xls, txt, csv, dbf or msl, or import a text log "
                   "(csv, txt, msl, tsv) into a log file (tlg)");
    convert
        ->add_option("file", convIn, "Log file, or a text log to import (.csv, .txt, .msl, .tsv)")
        ->required()
        ->check(CLI::ExistingFile);
    convert
        ->add_option("-o,--output", convOut,
                     "Output file; its extension picks the kind (.tlg: a log file)")
        ->required();
    std::string convMap;
    convert->add_option("--map", convMap,
                        "Columns of an imported text log: COLUMN=FIELD,... (FIELD none leaves "
                        "a column out; COLUMN by caption or number from 1; LogTime:s or "
                        "LogTime:ms, FR1:afr or FR1:lambda give the unit)");
    double convRate = 0.0;
    convert
        ->add_option("--rate", convRate,
                     "Rows per second of an imported text log without a time column: LogTime "
                     "is the row number divided by it (default 10)")
        ->check(CLI::PositiveNumber);
    convert->add_option("--kind", convKind, "xls, txt, csv, dbf or msl (instead of the extension)");
    convert->add_option("--fields", fields, "Fields to export, in the table's order")
        ->delimiter(',');
    convert->add_option("--caption", captions, "Column caption: NAME=TEXT (repeatable)");
    auto *intOpt = convert->add_option("--int-format", intFormat,
                                       "Pattern for integer fields (default #,###,##0)");
    auto *floatOpt = convert->add_option("--float-format", floatFormat,
                                         "Pattern for float fields (default #,###,##0.000)");
    convert->add_option("--user-format", userFormats, "Pattern of one field: NAME=PATTERN");
    convert->add_option("--header", headerLines, "Header line above the data (repeatable)");
    convert->add_option("--footer", footerLines, "Footer line below the data (repeatable)");
    convert->add_flag("--no-captions", noCaptions, "Leave out the column caption row");
    convert->add_option("--title", title, "Title of a fixed-width text or log viewer file");
    convert
        ->add_option("--options", optionsFile,
                     "Export options saved by the export dialog; the flags override them")
        ->check(CLI::ExistingFile);
    convert->add_option("--range", range, "Only rows with LogTime in FROM:TO (seconds)");
    std::string convChannels, convFilter;
    convert
        ->add_option("--channels", convChannels,
                     "Math channels (JSON file) to export after the log's fields")
        ->check(CLI::ExistingFile);
    convert->add_option("--filter", convFilter,
                        "Only the rows for which this formula holds, as TPS > 5 && WTemp > 70");
    double convLambda = 0.0;
    convert
        ->add_option("--lambda", convLambda,
                     "Write FR1 and FR2 as lambda: the ratio divided by this stoichiometric "
                     "ratio (14.7 petrol, 9.77 E85, 6.47 methanol)")
        ->check(CLI::PositiveNumber);

    TableOptions tab;
    std::string tabIn, tabX, tabY, tabZ, tabStat = tab.stat.toStdString(), tabXBins, tabYBins,
                                         tabFilter, tabChannels, tabOut;
    int tabMinHits = tab.minHits;
    auto *table = app.add_subcommand(
        "table", "Tabulate a channel's statistic per X (and Y) cell, as CSV or JSON");
    table->add_option("file", tabIn, "Log file")->required()->check(CLI::ExistingFile);
    table->add_option("--x", tabX, "Channel of the columns")->required();
    table->add_option("--y", tabY, "Channel of the rows (none: a histogram)");
    table->add_option("--z", tabZ, "Channel whose statistic each cell holds (not for count)");
    table->add_option("--stat", tabStat, "mean, min, max, count or std (default mean)");
    table->add_option("--xbins", tabXBins,
                      "X cell edges: FROM:TO:STEP or E1,E2,... (default: RPM 0:9500:500, "
                      "others 16 cells over the chart range)");
    table->add_option("--ybins", tabYBins, "Y cell edges, as --xbins");
    table->add_option("--min-hits", tabMinHits,
                      "Rows a cell needs for a value; fewer leave it empty (default 3)");
    table->add_option("--filter", tabFilter, "Only the rows for which this formula holds");
    table->add_option("--channels", tabChannels, "Math channels (JSON file) to use as X, Y or Z")
        ->check(CLI::ExistingFile);
    table->add_option("-o,--output", tabOut, "File to write (default: standard output)");

    CorrectOptions cor;
    std::vector<std::string> corIn, corNoFilter, corSetFilter;
    std::string corX, corY, corXAxis, corYAxis, corMeasured = "FR1", corTarget, corTargetTable,
                                                corDelay, corDelayCurve, corMethod = "bilinear",
                                                corMap, corFilter, corChannels, corOut, corChanges;
    auto *correct = app.add_subcommand(
        "correct", "Propose fuel map corrections per map cell from one or more logs");
    correct->add_option("files", corIn, "Log files, summed into one correction")
        ->required()
        ->check(CLI::ExistingFile);
    correct->add_option("--x", corX, "Channel of the map's X axis")->required();
    correct->add_option("--y", corY, "Channel of the map's Y axis")->required();
    correct->add_option("--xaxis", corXAxis,
                        "X breakpoints: FROM:TO:STEP or B1,B2,... (default: the --map's)");
    correct->add_option("--yaxis", corYAxis, "Y breakpoints, as --xaxis");
    correct->add_option("--measured", corMeasured, "FR1, FR2, mean or a channel (default FR1)");
    correct->add_option("--target", corTarget, "Target AFR (default 14.7)");
    correct->add_option("--target-table", corTargetTable, "Target AFR map file")
        ->check(CLI::ExistingFile);
    correct->add_option("--delay", corDelay, "Sensor delay in seconds (default 0)");
    correct->add_option("--delay-curve", corDelayCurve, "Sensor delay per RPM: RPM:S,RPM:S,...");
    correct->add_option("--method", corMethod, "bilinear or nearest (default bilinear)");
    correct->add_option("--map", corMap, "The current map (CSV or TSV with its axes)")
        ->check(CLI::ExistingFile);
    correct
        ->add_option("--dead-time", cor.deadTime, "Injector dead time in ms of a pulse-width map")
        ->check(CLI::NonNegativeNumber);
    correct->add_option("--min-hits", cor.minHits, "Rows a cell needs for a change (default 5)")
        ->check(CLI::PositiveNumber);
    correct
        ->add_option("--min-weight", cor.minWeight, "Weight a cell needs for a change (default 2)")
        ->check(CLI::NonNegativeNumber);
    correct
        ->add_option("--max-change", cor.maxChange,
                     "Largest change either way, in percent (default 15)")
        ->check(CLI::Range(0.0, 99.0));
    correct->add_option("--no-filter", corNoFilter, "Switch a default filter off (repeatable)");
    correct->add_option("--set-filter", corSetFilter,
                        "A default filter's threshold: NAME=VALUE (repeatable)");
    correct->add_option("--filter", corFilter, "Only the rows for which this formula holds");
    correct->add_option("--channels", corChannels, "Math channels (JSON file)")
        ->check(CLI::ExistingFile);
    correct->add_option("-o,--output", corOut, "Write the new map (needs --map)");
    correct->add_option("--changes", corChanges, "Write the percent changes as a map file");

    FindingsCommands findings;
    findings.add(app);

#ifdef TQ_CLI_PLOT
    std::vector<std::string> plotBands, plotScatter;
    std::string plotIn, plotOut, plotSize = "1600x900", plotRange, plotChannels, plotFilter;
    auto *plot = app.add_subcommand("plot", "Draw a log file's four-band chart into a picture");
    plot->add_option("file", plotIn, "Log file")->required()->check(CLI::ExistingFile);
    plot->add_option("-o,--output", plotOut,
                     "Picture to write: " + tq::plotPictureKinds().toStdString())
        ->required();
    plot->add_option("--bands", plotBands,
                     "Channels of the four bands, top first: rpm, load, af, af2, timing, tps, "
                     "injector, battery, engine-temp, air-temp, or a math channel's name "
                     "(default rpm,load,af,tps)")
        ->delimiter(',');
    plot->add_option("--channels", plotChannels,
                     "Math channels (JSON file) for the bands, the filter and the scatter (a "
                     "list of band channels is still taken here, as --bands)");
    plot->add_option("--filter", plotFilter,
                     "Shade the rows that fail this formula (the scatter leaves them out)");
    plot->add_option("--scatter", plotScatter,
                     "Draw X against Y, coloured by Z, instead of the chart: X,Y[,Z]")
        ->delimiter(',');
    plot->add_option("--size", plotSize, "Picture size WIDTHxHEIGHT (default 1600x900)");
    plot->add_option("--range", plotRange, "Time range FROM:TO in seconds (default: all)");
    std::string plotCompare;
    double plotOffset = 0.0;
    plot->add_option("--compare", plotCompare, "Another log to draw dashed in the same bands")
        ->check(CLI::ExistingFile);
    plot->add_option("--offset", plotOffset,
                     "Seconds added to the compared log's times (default 0)");
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        const int code = app.exit(e);
        return code == 0 ? Success : Usage;
    }

    // Only plot draws, and it draws offscreen: it needs no display, the others no windows.
    std::unique_ptr<QCoreApplication> qapp;
#ifdef TQ_CLI_PLOT
    if (*plot) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qapp = std::make_unique<QApplication>(argc, argv);
    }
#endif
    if (!qapp)
        qapp = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnquillo"));

    GlobalOptions g;
    g.port = port;
    g.device = QString::fromStdString(device);
    g.settingsFile = QString::fromStdString(settings);
    g.yes = yes;
    g.json = json;
    const QString qfile = QString::fromStdString(file);

    if (const auto code = findings.run(g))
        return *code;
    if (*status)
        return runStatus(g);
    if (*download)
        return runDownload(g, QString::fromStdString(output), repair);
    if (*erase)
        return runErase(g);
    if (*config) {
        if (*configSet) {
            QStringList list;
            for (const auto &a : assignments)
                list << QString::fromStdString(a);
            return runConfigSet(g, list);
        }
        return runConfigShow(g);
    }
    if (*scan)
        return runScan(g);
    if (*info)
        return runInfo(g, qfile);
    if (*dump)
        return runDump(g, qfile);
    if (*convert) {
        auto list = [](const std::vector<std::string> &v) {
            QStringList l;
            for (const auto &s : v)
                l << QString::fromStdString(s);
            return l;
        };
        intGiven = intOpt->count() > 0;
        floatGiven = floatOpt->count() > 0;
        conv.input = QString::fromStdString(convIn);
        conv.output = QString::fromStdString(convOut);
        conv.kind = QString::fromStdString(convKind);
        conv.fields = list(fields);
        conv.captions = list(captions);
        conv.userFormats = list(userFormats);
        if (intGiven)
            conv.intFormat = QString::fromStdString(intFormat);
        if (floatGiven)
            conv.floatFormat = QString::fromStdString(floatFormat);
        conv.header = list(headerLines);
        conv.footer = list(footerLines);
        conv.noCaptions = noCaptions;
        conv.title = QString::fromStdString(title);
        conv.optionsFile = QString::fromStdString(optionsFile);
        conv.range = QString::fromStdString(range);
        conv.map = QString::fromStdString(convMap);
        conv.rate = convRate;
        conv.channelsFile = QString::fromStdString(convChannels);
        conv.filter = QString::fromStdString(convFilter);
        conv.lambda = convLambda;
        return runConvert(g, conv);
    }
    if (*correct) {
        const auto list = [](const std::vector<std::string> &v) {
            QStringList l;
            for (const auto &s : v)
                l << QString::fromStdString(s);
            return l;
        };
        cor.inputs = list(corIn);
        cor.x = QString::fromStdString(corX);
        cor.y = QString::fromStdString(corY);
        cor.xAxis = QString::fromStdString(corXAxis);
        cor.yAxis = QString::fromStdString(corYAxis);
        cor.measured = QString::fromStdString(corMeasured);
        cor.target = QString::fromStdString(corTarget);
        cor.targetTable = QString::fromStdString(corTargetTable);
        cor.delay = QString::fromStdString(corDelay);
        cor.delayCurve = QString::fromStdString(corDelayCurve);
        cor.method = QString::fromStdString(corMethod);
        cor.map = QString::fromStdString(corMap);
        cor.noFilter = list(corNoFilter);
        cor.setFilter = list(corSetFilter);
        cor.filter = QString::fromStdString(corFilter);
        cor.channelsFile = QString::fromStdString(corChannels);
        cor.output = QString::fromStdString(corOut);
        cor.changes = QString::fromStdString(corChanges);
        return runCorrect(g, cor);
    }
    if (*table) {
        tab.input = QString::fromStdString(tabIn);
        tab.x = QString::fromStdString(tabX);
        tab.y = QString::fromStdString(tabY);
        tab.z = QString::fromStdString(tabZ);
        tab.stat = QString::fromStdString(tabStat);
        tab.xBins = QString::fromStdString(tabXBins);
        tab.yBins = QString::fromStdString(tabYBins);
        tab.minHits = tabMinHits;
        tab.filter = QString::fromStdString(tabFilter);
        tab.channelsFile = QString::fromStdString(tabChannels);
        tab.output = QString::fromStdString(tabOut);
        return runTable(g, tab);
    }
#ifdef TQ_CLI_PLOT
    if (*plot) {
        PlotOptions o;
        o.input = QString::fromStdString(plotIn);
        o.output = QString::fromStdString(plotOut);
        for (const auto &c : plotBands)
            o.bands << QString::fromStdString(c);
        for (const auto &c : plotScatter)
            o.scatter << QString::fromStdString(c);
        // --channels names a math channel file; a list of band channels there is the older form
        // of --bands, still taken.
        const QString channels = QString::fromStdString(plotChannels);
        if (channels.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ||
            QFileInfo(channels).isFile())
            o.channelsFile = channels;
        else if (!channels.isEmpty() && o.bands.isEmpty())
            o.bands = channels.split(u',');
        else if (!channels.isEmpty()) {
            std::fprintf(stderr, "tarnquillo-cli: --channels names a math channel file; the "
                                 "bands go in --bands\n");
            return Usage;
        }
        o.filter = QString::fromStdString(plotFilter);
        o.size = QString::fromStdString(plotSize);
        o.range = QString::fromStdString(plotRange);
        o.compare = QString::fromStdString(plotCompare);
        o.offset = plotOffset;
        return runPlot(g, o);
    }
#endif
    return Usage;
}
