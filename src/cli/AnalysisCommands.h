// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

#include <optional>

namespace tq {
class LogTable;
}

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

// The log with its math channels appended as Float fields, and only the rows that pass the
// filter, for the exports. Returns Success, or Usage / Failure after printing why.
int deriveLog(const LogTable &log, const QString &channelsFile, const QString &filter,
              LogTable &out);

} // namespace tq::cli
