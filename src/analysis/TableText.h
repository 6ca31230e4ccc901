// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

namespace tq {

class ChannelSource;
struct BinnedTable;
struct TableSetup;

// A number in its shortest form that reads back to the same double: a full stop, no grouping,
// no exponent for ordinary magnitudes ("9500", "0.1", "-12.25"); NaN gives "".
QString shortestNumber(double v);

// The table as delimited text: the first line holds the corner text "Y\X" and the lower edge of
// each X cell; each following line the lower edge of a Y cell (empty for a histogram) and one
// value per X cell, empty under the minimum hits. Lines end with "\n". The command line writes
// it with ',' and the window copies it with a tab.
QString tableText(const BinnedTable &table, const TableSetup &setup, QChar separator = u',');

// The table as one line of JSON (and "\n"):
// {"x": {"channel": "RPM", "edges": [...]}, "y": {"channel": "Pressure", "edges": [...]},
//  "z": "FR1", "stat": "mean", "min_hits": 3, "rows": N, "outside": N, "null": N,
//  "cells": [[{"count": N, "value": V}, ...], ...]}
// cells[yi][xi]; value is null under the minimum hits. For a histogram "y" is null and
// "cells" has one row; without Z, "z" is null.
QString tableJson(const BinnedTable &table, const TableSetup &setup, const ChannelSource &source);

} // namespace tq
