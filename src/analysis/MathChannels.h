// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/ChannelSource.h"
#include "analysis/Expression.h"
#include "analysis/MathChannelList.h"

#include <QObject>

#include <cstdint>
#include <span>
#include <vector>

namespace tq {

class LogTable;

// The math channels of one log: derived columns held beside its LogTable, in the same row order,
// one double per row with NaN for null. As a ChannelSource it gives the log's fields (channels
// 0 .. fieldCount() - 1) and then the math channels, so the grid, the chart, the exports and the
// analysis all see one list.
//
// The columns follow the table: a reset (read, sort, close) computes them again, appended rows
// are computed as they are posted. setDefinitions() checks the whole list first; a bad list
// changes nothing.
class MathChannels : public QObject, public ChannelSource {
    Q_OBJECT
public:
    explicit MathChannels(const LogTable &table, QObject *parent = nullptr);

    const LogTable &table() const { return *m_table; }
    const QList<MathChannel> &definitions() const { return m_definitions; }

    // Checks a list against this log's fields: names (each with a formula name, none twice,
    // none a field's), formulas, and cycles between channels. On failure the message names the
    // channel, and `index` (when given) is the channel at fault.
    [[nodiscard]] bool validate(const QList<MathChannel> &list, QString *error,
                                int *index = nullptr,
                                ExpressionError *expressionError = nullptr) const;
    // Validates, then replaces the list and computes every column.
    [[nodiscard]] bool setDefinitions(const QList<MathChannel> &list, QString *error);
    // The first `rows` values (NaN = null) of channel `index` of a list not in use, computed
    // over the log's first rows only: what an editor previews. Empty when the list does not
    // validate.
    std::vector<double> firstValues(const QList<MathChannel> &list, int index,
                                    qsizetype rows) const;

    int mathCount() const { return int(m_definitions.size()); }
    int fieldCount() const; // the log's fields, which come before the math channels
    int channelOfMath(int i) const { return fieldCount() + i; }
    std::span<const double> column(int i) const; // NaN where null
    // Bit (row % 64) of word (row / 64) is set where the row has no value, as in LogTable, so
    // that the chart reads a math channel as it reads a field (ChannelColumn).
    std::span<const std::uint64_t> nullBitmap(int i) const;
    double mathValue(qsizetype row, int i) const; // NaN = null
    // Why a channel has no values after the table's fields changed (empty when it has).
    QString columnError(int i) const { return m_errors.value(i); }

    // Computes every column again (done on the table's reset; call after other changes).
    void recompute();

    // ChannelSource
    qsizetype rowCount() const override;
    int channelCount() const override;
    QString formulaName(int channel) const override;
    QString displayName(int channel) const override;
    bool isNumeric(int channel) const override;
    void read(int channel, qsizetype first, qsizetype count, double *out) const override;
    std::optional<Range> declaredRange(int channel) const override;

    // Bytes the computed columns hold.
    std::size_t memoryBytes() const;

signals:
    void definitionsChanged();
    void valuesReset();                                 // every column computed again
    void rowsComputed(qsizetype first, qsizetype last); // appended rows computed

private:
    void compileAll();
    void computeRows(qsizetype first);
    void markNulls(int i, qsizetype from);

    const LogTable *m_table;
    LogColumns m_fields;
    QList<MathChannel> m_definitions;
    QStringList m_formulaNames;
    std::vector<Expression> m_expressions;
    std::vector<int> m_order; // math channel indices, each after those it reads
    QStringList m_errors;
    std::vector<std::vector<double>> m_columns;
    std::vector<std::vector<std::uint64_t>> m_nulls;
};

} // namespace tq
