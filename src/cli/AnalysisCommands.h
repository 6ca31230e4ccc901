// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

#include <optional>

namespace tq {
class LogTable;
class MathChannels;
struct RowMask;
} // namespace tq

namespace tq::cli {

struct TableOptions {
    QString input;
    QString x, y, z; // y, z empty: a histogram, a count
    QString stat = QStringLiteral("mean");
    QString xBins, yBins; // empty: the defaults
    int minHits = 3;
    QString filter;
    QString channelsFile;
    QString output; // empty: standard output
};
int runTable(const GlobalOptions &g, const TableOptions &o);

// Puts the math channels of a JSON file (none for "") into use for the log. Returns Success, or
// Failure after printing why.
int loadChannels(MathChannels &m, const QString &channelsFile);
// The rows that pass a filter formula (every row for ""). Returns Success, or Usage after
// printing what is wrong with the formula.
int filterRows(const MathChannels &m, const QString &filter, RowMask *mask);

// The log with its math channels appended as Float fields, and only the rows that pass the
// filter, for the exports. Returns Success, or Usage / Failure after printing why.
int deriveLog(const LogTable &log, const QString &channelsFile, const QString &filter,
              LogTable &out);

} // namespace tq::cli
