// tarnquillo-cli: the logger and log files from a terminal, sharing the core library with the
// desktop program.
#include "Commands.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>

#include <string>
#include <vector>

using namespace tq::cli;

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnquillo"));

    CLI::App app{"Tarn Quillo: download, inspect and convert ECU data logs"};
    app.require_subcommand(1);
    app.fallthrough();

    int port = -1;
    std::string device, settings;
    bool yes = false, json = false;
    app.add_option("--port", port, "Serial port number (1 = first serial port)")
        ->check(CLI::Range(0, 255));
    app.add_option("--device", device, "Serial device path; overrides --port");
    app.add_option("--settings", settings, "Settings file to take the port from");
    app.add_flag("-y,--yes", yes, "Answer every question with Yes");
    app.add_flag("--json", json, "Machine-readable output (status, config, info)");

    std::string file, output;
    std::vector<std::string> assignments;

    auto *status = app.add_subcommand("status", "Find the logger and show its record layout");
    auto *download = app.add_subcommand("download", "Download the logger into a log file");
    download->add_option("-o,--output", output, "Log file to write (.tlg)")->required();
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        const int code = app.exit(e);
        return code == 0 ? Success : Usage;
    }

    GlobalOptions g;
    g.port = port;
    g.device = QString::fromStdString(device);
    g.settingsFile = QString::fromStdString(settings);
    g.yes = yes;
    g.json = json;
    const QString qfile = QString::fromStdString(file);

    if (*status)
        return runStatus(g);
    if (*download)
        return runDownload(g, QString::fromStdString(output));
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
    return Usage;
}
