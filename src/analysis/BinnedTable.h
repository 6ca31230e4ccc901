// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/ChannelSource.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace tq {

class ChannelRanges;
struct RowMask;

enum class TableStatistic { Mean, Min, Max, Count, Std };
QString statisticName(TableStatistic s); // "mean", "min", "max", "count", "std"
std::optional<TableStatistic> statisticFromName(QStringView name);

// What to tabulate (its defaults are where the Analysis page and `table` start): Z's statistic
// per (X, Y) cell, or per X cell when y is -1 (a histogram).
// z may be -1 with the Count statistic. A value v lies in cell i when edge[i] <= v < edge[i+1];
// the last cell also takes its upper edge.
struct TableSetup {
    int x = -1;
    int y = -1;
    int z = -1;
    std::vector<double> xEdges;
    std::vector<double> yEdges;
    TableStatistic statistic = TableStatistic::Mean;
    int minHits = 3;
};

// One cell: its rows' count and the minimum, maximum, mean and (sample) standard deviation of
// their Z. Statistics of an empty cell are NaN, and so is the deviation of a single value.
struct TableCell {
    qsizetype count = 0;
    double mean = kNull;
    double minimum = kNull;
    double maximum = kNull;
    double std = kNull;
    double statistic(TableStatistic s) const;
};

struct BinnedTable {
    int xCells = 0;
    int yCells = 0;               // 1 for a histogram
    std::vector<TableCell> cells; // cells[yi * xCells + xi]
    qsizetype rows = 0;           // rows that passed the filter
    qsizetype outside = 0;        // of those, rows whose X or Y lies in no cell
    qsizetype nulls = 0;          // of those, rows with a null X, Y or Z
    TableStatistic statistic = TableStatistic::Mean;
    int minHits = 3;

    const TableCell &cell(int xi, int yi) const { return cells[std::size_t(yi * xCells + xi)]; }
    // Whether the cell has at least the minimum hits (others are shown dim, or left empty).
    bool shown(int xi, int yi) const { return cell(xi, yi).count >= minHits; }
    // The statistic, or NaN under the minimum hits.
    double value(int xi, int yi) const;
};

// The cell of v among the edges, or -1 outside them (edges strictly increasing).
int cellOf(const std::vector<double> &edges, double v);

// The most cells a table may have, and the most edges FROM:TO:STEP or a list may give an axis:
// a table is allocated whole before its rows are counted, so bins typed by the user are
// bounded before anything of their size is allocated.
inline constexpr qint64 kMaxTableCells = 1'000'000;
inline constexpr qint64 kMaxEdges = 100'001;

// Checks the setup's edges (at least two, strictly increasing, finite, for Y only with a Y
// channel) and that their cells are at most kMaxTableCells.
[[nodiscard]] bool checkTableBins(const TableSetup &setup, QString *error);
// Checks a setup against a source: channels, the bins (checkTableBins), the minimum hits (at
// least 1), and a Z for every statistic but count.
[[nodiscard]] bool checkTableSetup(const ChannelSource &source, const TableSetup &setup,
                                   QString *error);
// Tabulates the rows that pass the mask (every row when it is null). The setup must check.
BinnedTable computeTable(const ChannelSource &source, const TableSetup &setup,
                         const RowMask *mask = nullptr);
// The rows that fall in one cell, ascending (for highlighting a clicked cell).
std::vector<qsizetype> rowsInCell(const ChannelSource &source, const TableSetup &setup,
                                  const RowMask *mask, int xi, int yi);

// A channel's range: the chart's for the log's chart channels, a math channel's own min and max,
// else the data's (0..1 when it has none).
ChannelSource::Range channelRange(const ChannelSource &source, int channel,
                                  const ChannelRanges &chartRanges);
// Default edges: RPM 0 to 9500 in steps of 500; any other channel 16 equal cells over its range.
std::vector<double> defaultEdges(const ChannelSource &source, int channel,
                                 const ChannelRanges &chartRanges);
// "FROM:TO:STEP" (TO a whole number of steps from FROM) or "E1,E2,...", at most kMaxEdges
// edges. Numbers use a full stop.
[[nodiscard]] bool parseEdges(const QString &text, std::vector<double> *edges, QString *error);

} // namespace tq
