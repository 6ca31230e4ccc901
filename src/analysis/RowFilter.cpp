// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/RowFilter.h"

#include "analysis/ChannelSource.h"

#include <algorithm>

namespace tq {

// Turns a filter formula into a RowMask: one byte per row and the count of rows that pass. A blank
// formula gives a mask with an empty `pass`, which lets every row through; otherwise the compiled
// formula runs over the source in chunks of at most 65536 rows.
RowMask allRows(const ChannelSource &source)
{
    RowMask m;
    m.total = m.passed = source.rowCount();
    return m;
}

bool evaluateFilter(const QString &formula, const ChannelSource &source, RowMask *out,
                    ExpressionError *error)
{
    if (formula.trimmed().isEmpty()) {
        if (error)
            *error = {};
        *out = allRows(source);
        return true;
    }
    Expression e;
    if (!e.compile(formula, source, error))
        return false;
    RowMask m;
    m.total = source.rowCount();
    m.pass.resize(std::size_t(m.total));
    constexpr qsizetype chunk = 65536;
    std::vector<double> values(std::size_t(std::min(chunk, std::max<qsizetype>(m.total, 1))));
    // 70000 rows take two rounds, of 65536 and 4464.
    for (qsizetype start = 0; start < m.total; start += chunk) {
        const qsizetype n = std::min(chunk, m.total - start);
        e.evaluate(source, start, n, values.data());
        qsizetype passed = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const double v = values[std::size_t(i)];
            // NaN compares unequal to 0, so without the null test a null result would pass.
            const bool pass = !isNullValue(v) && v != 0;
            m.pass[std::size_t(start + i)] = pass;
            passed += pass;
        }
        m.passed += passed;
    }
    *out = std::move(m);
    return true;
}

QString filterSummary(const RowMask &mask)
{
    return QStringLiteral("Filter: %1 of %2 rows").arg(mask.passed).arg(mask.total);
}

} // namespace tq
