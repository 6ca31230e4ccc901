// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

#include "analysis/BinnedTable.h"
#include "app/StartupSettings.h"
#include "chart/ChartChannels.h"

#include <memory>
#include <optional>

namespace tq {
class LogTable;
class MathChannels;
struct RowMask;
class TDMTarn1;
} // namespace tq

namespace tq::cli {

struct TableOptions {
    QString input;
    QString x, y, z; // y, z empty: a histogram, a count
    QString stat = statisticName(TableSetup{}.statistic);
    QString xBins, yBins; // empty: the defaults
    int minHits = TableSetup{}.minHits;
    QString filter;
    QString channelsFile;
    QString output; // empty: standard output
};
int runTable(const GlobalOptions &g, const TableOptions &o);

// The chart ranges for display settings, as the window applies them.
ChannelRanges displayRanges(const StartupSettings &settings);

// Puts the math channels of a JSON file (none for "") into use for the log. Returns Success, or
// Failure after printing why.
int loadChannels(MathChannels &m, const QString &channelsFile);
// The rows that pass a filter formula (every row for ""). Returns Success, or Usage after
// printing what is wrong with the formula.
int filterRows(const MathChannels &m, const QString &filter, RowMask *mask);

// The data module of a command that reads a log: the settings file of --settings, else the
// program's, with no link opened. Its table is the log to read, its math channels and filter
// mask those the options give.
std::unique_ptr<TDMTarn1> dataModule(const GlobalOptions &g);
// The display settings the data module read (the window's chart ranges and air/fuel display
// follow them; `table` and `plot` start from them too), its settings file's warnings printed.
const StartupSettings &displaySettings(const GlobalOptions &g, const TDMTarn1 &dm);

// Puts the math channels of a JSON file and a filter formula into use in the data module for
// the log it holds. Returns Success, or Usage / Failure after printing why.
int deriveLog(TDMTarn1 &dm, const QString &channelsFile, const QString &filter);

} // namespace tq::cli
