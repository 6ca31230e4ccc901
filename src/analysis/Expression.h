// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace tq {

class ChannelLookup;
class ChannelSource;

struct ExpressionError {
    enum class Kind { None, Empty, Syntax, UnknownName, BadOffset, BadDdt, NoTime, Cycle };
    Kind kind = Kind::None;
    int position = -1; // 0-based character index in the formula; -1 when it has none
    QString token;     // the text at the position
    QString message;   // the whole message, ready to show
    bool ok() const { return kind == Kind::None; }
};

// A formula over the channels of a ChannelSource, evaluated in bulk a column at a time.
//
// The formula language is muparser's (+ - * / ^, comparisons, &&, ||, ?:, abs, sqrt, min, max,
// sin, ... ; comparisons and logic give 1 or 0) with two additions, rewritten before muparser
// sees them: NAME[-k] is NAME's value k rows earlier (1 <= k <= 1000, null before the first
// rows) and ddt(NAME) is NAME's change per second against the previous row (by LogTime).
//
// Nulls: a row whose inputs include a null gives a null (NaN), never 0; a result that is not a
// finite number (division by zero, sqrt(-1)) is null for that row.
class Expression {
public:
    struct Binding {
        enum class Kind { Value, Lag, Ddt };
        Kind kind = Kind::Value;
        int channel = -1;
        int lag = 0;      // rows back, for Lag
        QString variable; // the name muparser sees
        bool operator==(const Binding &) const = default;
    };

    static constexpr int kMaxLag = 1000;

    // Compiles the formula against the numeric channels of the source. On failure the error is
    // filled and the expression is left as it was. A lookup of the source's names, when given,
    // spares hashing them again (compiling a list against one source).
    [[nodiscard]] bool compile(const QString &formula, const ChannelSource &source,
                               ExpressionError *error, const ChannelLookup *lookup = nullptr);

    bool isValid() const { return m_valid; }
    const QString &formula() const { return m_formula; }
    // The channels the formula reads, each once, in order of first use.
    QList<int> channels() const;
    const std::vector<Binding> &bindings() const { return m_bindings; }

    // Rows [first, first + count) of the formula into out (NaN = null). An invalid expression
    // gives nulls.
    void evaluate(const ChannelSource &source, qsizetype first, qsizetype count, double *out) const;
    std::vector<double> evaluate(const ChannelSource &source) const;

private:
    QString m_formula;
    QString m_rewritten;
    std::vector<Binding> m_bindings;
    bool m_valid = false;
};

} // namespace tq
