// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/ChannelSource.h"
#include "store/LogTable.h"

#include <QLocale>
#include <QStringList>

#include <optional>
#include <vector>

namespace tq::test {

using Cell = std::optional<double>;
inline constexpr std::nullopt_t null = std::nullopt;

// Appends rows to a log: each row gives the named fields; the others stay null.
inline void addRows(LogTable &t, const QStringList &fields,
                    const std::vector<std::vector<Cell>> &rows)
{
    for (const auto &row : rows) {
        const auto r = t.insert();
        for (int i = 0; i < fields.size(); ++i) {
            const int f = t.fieldIndex(fields[i]);
            if (!row[std::size_t(i)])
                continue;
            if (t.field(f).storage() == StorageClass::Double)
                t.setFloat(r, f, *row[std::size_t(i)]);
            else
                t.setInt(r, f, qint64(*row[std::size_t(i)]));
        }
    }
    t.post();
}

// Values as text for comparison: the shortest exact form, "-" for null.
inline QString valuesText(const std::vector<double> &values)
{
    QStringList out;
    for (double v : values)
        out << (isNullValue(v) ? QStringLiteral("-")
                               : QString::number(v, 'g', QLocale::FloatingPointShortest));
    return out.join(u' ');
}

} // namespace tq::test
