// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands' options, each bound to the struct its command takes.
#include "CliOptions.h"

#ifdef TQ_CLI_PLOT
#include "ui/common/PlotPicture.h"
#endif

#include <QFileInfo>

#include <cstdio>

namespace tq::cli {

// Declares the command line to CLI11: the global options, then subcommands whose options are bound
// to variables and structs the caller passes in. Parsing fills these after the functions here have
// returned, so the caller must keep them alive and in place until the command has run. Checks on a
// single value, such as a range or an existing file, happen during parsing; rules that join
// several options or need the log are left to the commands. Two functions go further: addConfig
// also returns the action to run, and runPlotCommand settles an option with two meanings before it
// plots.
void addGlobalOptions(CLI::App &app, GlobalOptions &g)
{
    addOption(&app, "--port", g.port, "Serial port number (1 = first serial port)")
        ->check(CLI::Range(0, 255));
    // Giving both this and --port is not a parse error: both values are stored, and the precedence
    // the help promises is not applied here.
    addOption(&app, "--device", g.device, "Serial device path; overrides --port");
    addOption(&app, "--settings", g.settingsFile, "Settings file to take the port from");
    app.add_flag("-y,--yes", g.yes, "Answer every question with Yes");
    // One flag serves all the commands its help names, so that list has to be kept in step by hand
    // when a command gains or loses JSON output.
    app.add_flag(
        "--json", g.json,
        "Machine-readable output (status, config, scan, info, table, correct, check, pulls, "
        "delay)");
    // The check refuses 0, so the default is reached by leaving the option out, not by passing 0.
    app.add_option("--threads", g.threads,
                   "Threads for reading, summarising and converting large logs (default: all "
                   "the processor has, or TQ_THREADS)")
        ->check(CLI::Range(1, 1024));
}

CLI::App *addDownload(CLI::App &app, QString &output, bool &repair)
{
    // Because the output is required, a command line without it fails in the parser, before any
    // download code is reached.
    auto *download = app.add_subcommand("download", "Download the logger into a log file");
    addOption(download, "-o,--output", output, "Log file to write (.tlg)")->required();
    download->add_flag(
        "--repair", repair,
        "Re-read records that stray bytes on the line may have damaged, and "
        "replace each when two clean reads of it agree (at most eight reads of each)");
    return download;
}

Subcommand addConfig(CLI::App &app, const GlobalOptions &g, QStringList &assignments)
{
    auto *config = app.add_subcommand("config", "Show or change the logger configuration");
    // The set command is nested in config: config alone shows the configuration, and config set
    // changes it.
    auto *configSet = config->add_subcommand("set", "Change settings: rate=5 channels=rpm,load "
                                                    "start-rpm=1500 stop-rpm=1000 stop-delay=10 "
                                                    "ecu=brava boost=normal <channel>=on|off");
    // The pairs are stored as typed, so rate=5 stop-delay=10 gives two entries; unknown keys and
    // bad values are not caught here.
    addOption(configSet, "assignments", assignments, "key=value pairs")->required();
    // The action holds g and assignments by reference and so sees what parsing stored in them;
    // both must outlive it. configSet converts to true only once the parser has met the set
    // command, so the action must not be called before the parse.
    return {config, [&g, &assignments, configSet] {
                return *configSet ? runConfigSet(g, assignments) : runConfigShow(g);
            }};
}

// Builds a subcommand whose one argument is a log file, for commands that differ in no more than
// name and help. A missing path or a directory is rejected while parsing.
CLI::App *addFileCommand(CLI::App &app, const std::string &name, const std::string &help,
                         QString &file)
{
    auto *sub = app.add_subcommand(name, help);
    addOption(sub, "file", file, "Log file")->required()->check(CLI::ExistingFile);
    return sub;
}

CLI::App *addConvert(CLI::App &app, ConvertOptions &o)
{
    auto *convert = app.add_subcommand(
        "convert", "Export a log file to xls, txt, csv, dbf or msl, or import a text log "
                   "(csv, txt, msl, tsv) into a log file (tlg)");
    // A name without dashes makes this a positional argument, so the input is given without an
    // option in front.
    addOption(convert, "file", o.input,
              "Log file, or a text log to import (.csv, .txt, .msl, .tsv)")
        ->required()
        ->check(CLI::ExistingFile);
    // There is no check that the file exists, since the output is usually a new one.
    addOption(convert, "-o,--output", o.output,
              "Output file; its extension picks the kind (.tlg: a log file)")
        ->required();
    addOption(convert, "--map", o.map,
              "Columns of an imported text log: COLUMN=FIELD,... (FIELD none leaves "
              "a column out; COLUMN by caption or number from 1; LogTime:s or "
              "LogTime:ms, FR1:afr or FR1:lambda give the unit)");
    // Zero is refused because the rate is a divisor: at the default of 10, row 25 gets a LogTime
    // of 2.5 seconds.
    addOption(convert, "--rate", o.rate,
              "Rows per second of an imported text log without a time column: LogTime "
              "is the row number divided by it (default 10)")
        ->check(CLI::PositiveNumber);
    addOption(convert, "--kind", o.kind, "xls, txt, csv, dbf or msl (instead of the extension)");
    // The delimiter splits RPM,TPS into two fields. Captions, headers and footers below have none,
    // so a comma in their text stays part of it and further entries need the option again.
    addOption(convert, "--fields", o.fields, "Fields to export, in the table's order")
        ->delimiter(',');
    addOption(convert, "--caption", o.captions, "Column caption: NAME=TEXT (repeatable)");
    addOption(convert, "--int-format", o.intFormat,
              "Pattern for integer fields (default #,###,##0)");
    addOption(convert, "--float-format", o.floatFormat,
              "Pattern for float fields (default #,###,##0.000)");
    addOption(convert, "--user-format", o.userFormats, "Pattern of one field: NAME=PATTERN");
    addOption(convert, "--header", o.header, "Header line above the data (repeatable)");
    addOption(convert, "--footer", o.footer, "Footer line below the data (repeatable)");
    convert->add_flag("--no-captions", o.noCaptions, "Leave out the column caption row");
    addOption(convert, "--title", o.title, "Title of a fixed-width text or log viewer file");
    addOption(convert, "--options", o.optionsFile,
              "Export options saved by the export dialog; the flags override them")
        ->check(CLI::ExistingFile);
    addOption(convert, "--range", o.range, "Only rows with LogTime in FROM:TO (seconds)");
    addOption(convert, "--channels", o.channelsFile,
              "Math channels (JSON file) to export after the log's fields")
        ->check(CLI::ExistingFile);
    addOption(convert, "--filter", o.filter,
              "Only the rows for which this formula holds, as TPS > 5 && WTemp > 70");
    // The ratio is a divisor, so it must be above 0: with 14.7, a reading of 13.23 is written as
    // 0.9.
    addOption(convert, "--lambda", o.lambda,
              "Write FR1 and FR2 as lambda: the ratio divided by this stoichiometric "
              "ratio (14.7 petrol, 9.77 E85, 6.47 methanol)")
        ->check(CLI::PositiveNumber);
    return convert;
}

CLI::App *addTable(CLI::App &app, TableOptions &o)
{
    auto *table = app.add_subcommand(
        "table", "Tabulate a channel's statistic per X (and Y) cell, as CSV or JSON");
    addOption(table, "file", o.input, "Log file")->required()->check(CLI::ExistingFile);
    addOption(table, "--x", o.x, "Channel of the columns")->required();
    addOption(table, "--y", o.y, "Channel of the rows (none: a histogram)");
    // Whether Z is needed depends on the statistic, so the parser lets it be absent; runTable then
    // refuses a mean without it and accepts a count.
    addOption(table, "--z", o.z, "Channel whose statistic each cell holds (not for count)");
    addOption(table, "--stat", o.stat, "mean, min, max, count or std (default mean)");
    // The edges stay text at this point because their defaults depend on the channel and its chart
    // range. When the log is loaded, runTable parses the text, or takes the default edges if it is
    // empty.
    addOption(table, "--xbins", o.xBins,
              "X cell edges: FROM:TO:STEP or E1,E2,... (default: RPM 0:9500:500, "
              "others 16 cells over the chart range)");
    addOption(table, "--ybins", o.yBins, "Y cell edges, as --xbins");
    // A value below 1 passes the parser and is refused by runTable.
    addOption(table, "--min-hits", o.minHits,
              "Rows a cell needs for a value; fewer leave it empty (default 3)");
    addOption(table, "--filter", o.filter, "Only the rows for which this formula holds");
    addOption(table, "--channels", o.channelsFile, "Math channels (JSON file) to use as X, Y or Z")
        ->check(CLI::ExistingFile);
    addOption(table, "-o,--output", o.output, "File to write (default: standard output)");
    return table;
}

CLI::App *addCorrect(CLI::App &app, CorrectOptions &o)
{
    auto *correct = app.add_subcommand(
        "correct", "Propose fuel map corrections per map cell from one or more logs");
    // Several files can follow the command, and the check is made on each, so one missing file
    // rejects the whole command line.
    addOption(correct, "files", o.inputs, "Log files, summed into one correction")
        ->required()
        ->check(CLI::ExistingFile);
    addOption(correct, "--x", o.x, "Channel of the map's X axis")->required();
    addOption(correct, "--y", o.y, "Channel of the map's Y axis")->required();
    // The breakpoints are not required because they can come from the map; the parser does not
    // insist that either is given.
    addOption(correct, "--xaxis", o.xAxis,
              "X breakpoints: FROM:TO:STEP or B1,B2,... (default: the --map's)");
    addOption(correct, "--yaxis", o.yAxis, "Y breakpoints, as --xaxis");
    addOption(correct, "--measured", o.measured, "FR1, FR2, mean or a channel (default FR1)");
    addOption(correct, "--target", o.target, "Target AFR (default 14.7)");
    addOption(correct, "--target-table", o.targetTable, "Target AFR map file")
        ->check(CLI::ExistingFile);
    addOption(correct, "--delay", o.delay, "Sensor delay in seconds (default 0)");
    addOption(correct, "--delay-curve", o.delayCurve, "Sensor delay per RPM: RPM:S,RPM:S,...");
    addOption(correct, "--method", o.method, "bilinear or nearest (default bilinear)");
    addOption(correct, "--map", o.map, "The current map (CSV or TSV with its axes)")
        ->check(CLI::ExistingFile);
    // Zero is a usable dead time, as it is a usable weight below, so these checks admit it, while
    // the hits a cell needs must be above 0.
    addOption(correct, "--dead-time", o.deadTime, "Injector dead time in ms of a pulse-width map")
        ->check(CLI::NonNegativeNumber);
    addOption(correct, "--min-hits", o.minHits, "Rows a cell needs for a change (default 5)")
        ->check(CLI::PositiveNumber);
    addOption(correct, "--min-weight", o.minWeight, "Weight a cell needs for a change (default 2)")
        ->check(CLI::NonNegativeNumber);
    // The limit stays below 100 so that the largest cut still leaves something of a cell: at 99
    // percent, a value of 50 goes no lower than 0.5.
    addOption(correct, "--max-change", o.maxChange,
              "Largest change either way, in percent (default 15)")
        ->check(CLI::Range(0.0, 99.0));
    addOption(correct, "--no-filter", o.noFilter, "Switch a default filter off (repeatable)");
    addOption(correct, "--set-filter", o.setFilter,
              "A default filter's threshold: NAME=VALUE (repeatable)");
    addOption(correct, "--filter", o.filter, "Only the rows for which this formula holds");
    addOption(correct, "--channels", o.channelsFile, "Math channels (JSON file)")
        ->check(CLI::ExistingFile);
    // That this needs a map is said only in the help; the parser accepts it alone.
    addOption(correct, "-o,--output", o.output, "Write the new map (needs --map)");
    addOption(correct, "--changes", o.changes, "Write the percent changes as a map file");
    return correct;
}

#ifdef TQ_CLI_PLOT
CLI::App *addPlot(CLI::App &app, PlotArguments &a)
{
    // The reference points into the caller's struct, so the options land where runPlotCommand
    // later reads them. Only the --channels text is kept apart, in a.channels, until its meaning
    // is settled.
    PlotOptions &o = a.options;
    auto *plot = app.add_subcommand("plot", "Draw a log file's four-band chart into a picture");
    addOption(plot, "file", o.input, "Log file")->required()->check(CLI::ExistingFile);
    // The list of picture kinds is asked for when the option is added, so the help follows what
    // plotPictureKinds reports.
    addOption(plot, "-o,--output", o.output,
              "Picture to write: " + plotPictureKinds().toStdString())
        ->required();
    addOption(plot, "--bands", o.bands,
              "Channels of the four bands, top first: rpm, load, af, af2, timing, tps, "
              "injector, battery, engine-temp, air-temp, or a math channel's name "
              "(default rpm,load,af,tps)")
        ->delimiter(',');
    // Unlike the --channels of the other commands this has no file check, because a value such as
    // rpm,load is valid too; runPlotCommand tells the two apart.
    addOption(plot, "--channels", a.channels,
              "Math channels (JSON file) for the bands, the filter and the scatter (a "
              "list of band channels is still taken here, as --bands)");
    addOption(plot, "--filter", o.filter,
              "Shade the rows that fail this formula (the scatter leaves them out)");
    addOption(plot, "--scatter", o.scatter,
              "Draw X against Y, coloured by Z, instead of the chart: X,Y[,Z]")
        ->delimiter(',');
    addOption(plot, "--size", o.size, "Picture size WIDTHxHEIGHT (default 1600x900)");
    addOption(plot, "--range", o.range, "Time range FROM:TO in seconds (default: all)");
    addOption(plot, "--compare", o.compare, "Another log to draw dashed in the same bands")
        ->check(CLI::ExistingFile);
    // The sign matters: an offset of 2 draws what the compared log recorded at 10 seconds at 12.
    addOption(plot, "--offset", o.offset, "Seconds added to the compared log's times (default 0)");
    return plot;
}

// Decides what the --channels text stands for, stores it in the matching field of the options and
// runs the plot. It changes the caller's struct and must be called after parsing.
int runPlotCommand(const GlobalOptions &g, PlotArguments &a)
{
    PlotOptions &o = a.options;
    // --channels names a math channel file; a list of band channels there is the older form
    // of --bands, still taken.
    const QString &channels = a.channels;
    // A name ending in .json, in any case, is taken as a file even if it does not exist, so a
    // mistyped one is not split into band names. Anything else counts as a file only if one is
    // there: rpm,load normally is not, and becomes the bands rpm and load.
    if (channels.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ||
        QFileInfo(channels).isFile())
        o.channelsFile = channels;
    else if (!channels.isEmpty() && o.bands.isEmpty())
        o.bands = channels.split(u',');
    else if (!channels.isEmpty()) {
        // Reached when the text is not a file and --bands was given as well; there would be two
        // band lists, and neither is preferred.
        std::fprintf(stderr, "tarnquillo-cli: --channels names a math channel file; the "
                             "bands go in --bands\n");
        return Usage;
    }
    // With --channels left out, the options arrive here just as they were parsed.
    return runPlot(g, o);
}
#endif

} // namespace tq::cli
