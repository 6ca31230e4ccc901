// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/Expression.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tq {

class ChannelSource;

// Which rows a filter lets through. An empty `pass` lets every row through (no filter).
struct RowMask {
    std::vector<std::uint8_t> pass; // 1 = the row passes
    qsizetype passed = 0;
    qsizetype total = 0;
    bool passes(qsizetype row) const { return pass.empty() || pass[std::size_t(row)] != 0; }
};

// Every row of the source passes.
RowMask allRows(const ChannelSource &source);

// Evaluates a boolean formula ("TPS > 5 && WTemp > 70") over every row: a row passes when the
// value is non-zero; a null (a null input, a division by zero) fails. An empty or blank formula
// lets every row through. A formula that does not compile fills `error` and leaves `out` as it
// was.
[[nodiscard]] bool evaluateFilter(const QString &formula, const ChannelSource &source, RowMask *out,
                                  ExpressionError *error);

// "Filter: N of M rows".
QString filterSummary(const RowMask &mask);

} // namespace tq
