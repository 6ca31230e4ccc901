// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AnalysisCommands.h"
#include "Commands.h"
#include "CorrectCommand.h"
#ifdef TQ_CLI_PLOT
#include "PlotCommand.h"
#endif

#include <CLI/CLI.hpp>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tq::cli {

// Binds an option straight to a member of a command's option struct. CLI11 reads text as
// std::string; the Qt types take it from there as UTF-8, when the option was given (a member
// keeps its default otherwise). Help, checks and counts are CLI11's for the std::string form.
inline CLI::Option *addOption(CLI::App *app, std::string name, QString &to, std::string help)
{
    return app->add_option_function<std::string>(
        std::move(name), [&to](const std::string &s) { to = QString::fromStdString(s); },
        std::move(help));
}

inline CLI::Option *addOption(CLI::App *app, std::string name, std::optional<QString> &to,
                              std::string help)
{
    return app->add_option_function<std::string>(
        std::move(name), [&to](const std::string &s) { to = QString::fromStdString(s); },
        std::move(help));
}

inline CLI::Option *addOption(CLI::App *app, std::string name, QStringList &to, std::string help)
{
    return app->add_option_function<std::vector<std::string>>(
        std::move(name),
        [&to](const std::vector<std::string> &v) {
            to.clear();
            for (const std::string &s : v)
                to << QString::fromStdString(s);
        },
        std::move(help));
}

// Numbers bind as they are.
template <typename T>
CLI::Option *addOption(CLI::App *app, std::string name, T &to, std::string help)
{
    return app->add_option(std::move(name), to, std::move(help));
}

// One subcommand of the table in main(): what it is and what runs when it is chosen.
struct Subcommand {
    CLI::App *app = nullptr;
    std::function<int()> run;
    bool draws = false; // needs a QApplication (offscreen)
};

// The options before the subcommand; the subcommands fall through to them.
void addGlobalOptions(CLI::App &app, GlobalOptions &g);

CLI::App *addDownload(CLI::App &app, QString &output, bool &repair);
// config shows the logger configuration; `config set` with its key=value pairs changes it.
Subcommand addConfig(CLI::App &app, const GlobalOptions &g, QStringList &assignments);
// A subcommand whose one argument is an existing log file (info, dump).
CLI::App *addFileCommand(CLI::App &app, const std::string &name, const std::string &help,
                         QString &file);
CLI::App *addConvert(CLI::App &app, ConvertOptions &o);
CLI::App *addTable(CLI::App &app, TableOptions &o);
CLI::App *addCorrect(CLI::App &app, CorrectOptions &o);

#ifdef TQ_CLI_PLOT
struct PlotArguments {
    PlotOptions options;
    QString channels; // --channels: a math channel file, or the older form of --bands
};
CLI::App *addPlot(CLI::App &app, PlotArguments &a);
// Sorts out --channels, then draws.
int runPlotCommand(const GlobalOptions &g, PlotArguments &a);
#endif

} // namespace tq::cli
