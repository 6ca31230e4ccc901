// SPDX-License-Identifier: GPL-3.0-or-later
// tarnquillo-cli: the logger and log files from a terminal, sharing the core library with the
// desktop program.
#include "CliOptions.h"
#include "FindingsCommands.h"
#include "app/Version.h"
#include "common/Platform.h"
#include "store/WorkerThreads.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#ifdef TQ_CLI_PLOT
#include <QApplication>
#endif

#include <algorithm>
#include <memory>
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

    GlobalOptions g;
    addGlobalOptions(app, g);

    // Every subcommand's options are bound straight to what its command takes; the table is in
    // the order --help lists them.
    QString output, file;
    bool repair = false;
    QStringList assignments;
    ConvertOptions conv;
    TableOptions tab;
    CorrectOptions cor;
    std::vector<Subcommand> commands{
        {app.add_subcommand("status", "Find the logger and show its record layout"),
         [&] { return runStatus(g); }},
        {addDownload(app, output, repair), [&] { return runDownload(g, output, repair); }},
        {app.add_subcommand("erase", "Erase the logger's memory"), [&] { return runErase(g); }},
        addConfig(app, g, assignments),
        {app.add_subcommand("scan", "Try every serial port and report the loggers"),
         [&] { return runScan(g); }},
        {addFileCommand(app, "info", "Describe a log file", file),
         [&] { return runInfo(g, file); }},
        {addFileCommand(app, "dump", "Print a log file's rows as tab-separated text", file),
         [&] { return runDump(g, file); }},
        {addConvert(app, conv), [&] { return runConvert(g, conv); }},
        {addTable(app, tab), [&] { return runTable(g, tab); }},
        {addCorrect(app, cor), [&] { return runCorrect(g, cor); }},
    };

    FindingsCommands findings; // check, pulls and delay
    findings.add(app);

#ifdef TQ_CLI_PLOT
    PlotArguments plot;
    commands.push_back({addPlot(app, plot), [&] { return runPlotCommand(g, plot); }, true});
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        const int code = app.exit(e);
        return code == 0 ? Success : Usage;
    }
    if (g.threads > 0)
        tq::setWorkerThreads(g.threads);

    const auto chosen = std::find_if(commands.cbegin(), commands.cend(),
                                     [](const Subcommand &c) { return bool(*c.app); });

    // Only plot draws, and it draws offscreen: it needs no display, the others no windows.
    std::unique_ptr<QCoreApplication> qapp;
#ifdef TQ_CLI_PLOT
    if (chosen != commands.cend() && chosen->draws) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qapp = std::make_unique<QApplication>(argc, argv);
    }
#endif
    if (!qapp)
        qapp = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnquillo"));

    if (const auto code = findings.run(g))
        return *code;
    return chosen != commands.cend() ? chosen->run() : int(Usage);
}
