// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/MathChannels.h"

#include "store/LogTable.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include <functional>

namespace tq {

namespace {

// The fields of a table followed by the channels of a list not yet applied: what a formula in
// the list may use. The list's columns hold `rows` values, filled by whoever evaluates them; the
// fields are read up to that row count.
class PendingChannels : public ChannelSource {
public:
    // Gives each name a column of `rows` nulls. With the default of 0 rows the object serves only
    // to compile formulas. It keeps references to `fields` and `names`, so both must outlive it.
    PendingChannels(const LogColumns &fields, const QStringList &names, qsizetype rows = 0)
        : columns(std::size_t(names.size()), std::vector<double>(std::size_t(rows), kNull)),
          m_fields(fields), m_names(names), m_rows(rows)
    {
    }
    qsizetype rowCount() const override { return m_rows; }
    int channelCount() const override { return m_fields.channelCount() + int(m_names.size()); }
    QString formulaName(int c) const override
    {
        // Fields come first: with 10 fields, channel 12 is m_names[2].
        return c < m_fields.channelCount() ? m_fields.formulaName(c)
                                           : m_names[c - m_fields.channelCount()];
    }
    bool isNumeric(int c) const override
    {
        return c >= m_fields.channelCount() || m_fields.isNumeric(c);
    }
    void read(int c, qsizetype first, qsizetype count, double *out) const override
    {
        // The whole output is set to null first, so rows outside the log need no further care.
        // With 5 rows, first = -2 and count = 4, rows 0 and 1 land in out[2] and out[3], and
        // out[0] and out[1] stay null.
        std::fill(out, out + count, kNull);
        const qsizetype begin = std::clamp<qsizetype>(first, 0, m_rows);
        const qsizetype end = std::clamp<qsizetype>(first + count, 0, m_rows);
        if (end <= begin)
            return;
        if (c < m_fields.channelCount()) {
            m_fields.read(c, begin, end - begin, out + (begin - first));
            return;
        }
        const auto &column = columns[std::size_t(c - m_fields.channelCount())];
        std::copy(column.begin() + begin, column.begin() + end, out + (begin - first));
    }

    // Public because firstValues() has each expression write its result straight in here, where
    // read() then finds it for the channels that follow.
    std::vector<std::vector<double>> columns;

private:
    const LogColumns &m_fields;
    const QStringList &m_names;
    qsizetype m_rows;
};

// Orders the math channels so that each comes after those it reads; on a cycle, returns false
// with the channels of the cycle in `cycle` (first repeated at the end). Depth first with a
// stack of its own: a chain of thousands of channels needs no deep recursion.
bool orderChannels(const std::vector<QList<int>> &reads, std::vector<int> *order, QList<int> *cycle)
{
    const int n = int(reads.size());
    std::vector<int> state(std::size_t(n), 0); // 0 new, 1 on the path, 2 done
    QList<int> path;
    std::vector<std::pair<int, qsizetype>> stack; // a channel and the next of its reads
    for (int start = 0; start < n; ++start) {
        // Already placed while following the reads of an earlier channel.
        if (state[std::size_t(start)] != 0)
            continue;
        state[std::size_t(start)] = 1;
        path << start;
        stack.push_back({start, 0});
        while (!stack.empty()) {
            const int c = stack.back().first;
            // The position moves on before anything is pushed, so the walk resumes at the
            // following read when it returns to this channel. Both values are copied out because
            // push_back() may move the stack's elements.
            const qsizetype next = stack.back().second++;
            if (next < reads[std::size_t(c)].size()) {
                const int d = reads[std::size_t(c)][next];
                if (state[std::size_t(d)] == 2)
                    continue;
                // Meeting a channel that is still on the path closes a cycle. If 0 reads 1, 1
                // reads 2 and 2 reads 1, the path is 0, 1, 2 and the cycle is 1, 2, 1. A channel
                // that reads itself gives itself twice.
                if (state[std::size_t(d)] == 1) {
                    *cycle = path.mid(path.indexOf(d));
                    *cycle << d;
                    return false;
                }
                state[std::size_t(d)] = 1;
                path << d;
                stack.push_back({d, 0});
                continue;
            }
            // All its reads are done, so the channel may now follow them: if 0 reads 1, the order
            // is 1, 0.
            stack.pop_back();
            path.removeLast();
            state[std::size_t(c)] = 2;
            order->push_back(c);
        }
    }
    return true;
}

} // namespace

// Follows the table through its signals. The table is held by pointer and not owned, so it must
// stay alive as long as this object is used.
MathChannels::MathChannels(const LogTable &table, QObject *parent)
    : QObject(parent), m_table(&table), m_fields(table)
{
    // Compiling comes first: a reset may bring other fields, and with them other channel numbers,
    // while recompute() relies on the expressions and order that compileAll() leaves.
    connect(&table, &LogTable::tableReset, this, [this] {
        compileAll();
        recompute();
    });
    // The new values are in place before the signal goes out, so a listener can read them at once.
    connect(&table, &LogTable::rowsAppended, this, [this](qsizetype first, qsizetype last) {
        computeRows(first);
        emit rowsComputed(first, last);
    });
}

int MathChannels::fieldCount() const
{
    return m_table->fieldCount();
}

// Works in three passes, each needing the one before: names, then formulas, which look those names
// up, then cycles, found from what the formulas read. `expressionError` is written only for a
// formula that does not compile or for a cycle; a name fault leaves it as it was.
bool MathChannels::validate(const QList<MathChannel> &list, QString *error, int *index,
                            ExpressionError *expressionError) const
{
    // Local variables take the place of pointers not given, so the code below can write without
    // testing.
    QString localError;
    QString &message = error ? *error : localError;
    int localIndex = -1;
    int &at = index ? *index : localIndex;
    at = -1;
    QStringList names;
    QHash<QString, int> folded; // formula names by their case-folded form: no pairwise search
    for (int i = 0; i < list.size(); ++i) {
        const QString &name = list[i].name;
        const QString formulaName = mathFormulaName(name);
        at = i;
        if (formulaName.isEmpty()) {
            message =
                QStringLiteral("Math channel \"%1\": a name must start with a letter").arg(name);
            return false;
        }
        if (m_fields.indexOf(formulaName) >= 0) {
            message =
                QStringLiteral("Math channel \"%1\": the log has a field of that name").arg(name);
            return false;
        }
        // Names that differ only in case clash: "Boost" and "boost" cannot both be in a list. The
        // message names both channels, and the index is that of the later one.
        if (const auto j = folded.constFind(formulaName.toCaseFolded()); j != folded.cend()) {
            message = QStringLiteral("Math channels \"%1\" and \"%2\" have the same formula "
                                     "name \"%3\"")
                          .arg(list[*j].name, name, formulaName);
            return false;
        }
        folded.insert(formulaName.toCaseFolded(), i);
        names << formulaName;
    }
    // No rows are needed to compile. All the list's names are known to it, so a formula may use a
    // channel that stands further down.
    const PendingChannels pending(m_fields, names);
    const ChannelLookup lookup(pending);
    const int fields = m_fields.channelCount();
    std::vector<QList<int>> reads;
    for (int i = 0; i < list.size(); ++i) {
        Expression e;
        ExpressionError ee;
        at = i;
        if (!e.compile(list[i].formula, pending, &ee, &lookup)) {
            message = QStringLiteral("Math channel \"%1\": %2").arg(list[i].name, ee.message);
            if (expressionError)
                *expressionError = ee;
            return false;
        }
        // Only reads of other math channels matter for the order. Channel numbers become list
        // positions: with 10 fields, channel 12 is position 2.
        QList<int> uses;
        for (int c : e.channels())
            if (c >= fields)
                uses << c - fields;
        reads.push_back(uses);
    }
    std::vector<int> order;
    QList<int> cycle;
    if (!orderChannels(reads, &order, &cycle)) {
        QStringList path;
        for (int c : cycle)
            path << list[c].name;
        at = cycle.first();
        message =
            QStringLiteral("Math channels form a cycle: %1").arg(path.join(QStringLiteral(" -> ")));
        // Cleared first so that nothing from an earlier error stays beside the cycle's kind and
        // message.
        if (expressionError) {
            *expressionError = {};
            expressionError->kind = ExpressionError::Kind::Cycle;
            expressionError->message = message;
        }
        return false;
    }
    at = -1;
    return true;
}

bool MathChannels::setDefinitions(const QList<MathChannel> &list, QString *error)
{
    // Returns before any member is touched, so a refused list leaves definitions and columns as
    // they were.
    if (!validate(list, error))
        return false;
    m_definitions = list;
    compileAll();
    // Sent before the values exist: the columns still belong to the old list until recompute()
    // ends with valuesReset().
    emit definitionsChanged();
    recompute();
    return true;
}

// Works on expressions and columns of its own, so the list in use and its values are not touched.
std::vector<double> MathChannels::firstValues(const QList<MathChannel> &list, int index,
                                              qsizetype rows) const
{
    if (index < 0 || index >= list.size() || !validate(list, nullptr))
        return {};
    // Asking for 200 rows of a log with 50 gives 50; a negative count gives none.
    rows = std::clamp<qsizetype>(rows, 0, rowCount());
    QStringList names;
    for (const MathChannel &c : list)
        names << mathFormulaName(c.name);
    PendingChannels pending(m_fields, names, rows);
    const ChannelLookup lookup(pending);
    const int fields = m_fields.channelCount();
    std::vector<Expression> expressions(std::size_t(list.size()));
    std::vector<QList<int>> reads;
    for (int i = 0; i < list.size(); ++i) {
        // validate() has just compiled the same formulas against the same names, so the result
        // needs no second check.
        ExpressionError unused;
        (void)expressions[std::size_t(i)].compile(list[i].formula, pending, &unused, &lookup);
        QList<int> uses;
        for (int c : expressions[std::size_t(i)].channels())
            if (c >= fields)
                uses << c - fields;
        reads.push_back(uses);
    }
    // The first rows of a channel read only the first rows of others ([-k] and ddt() look
    // back), so the log's first rows are enough.
    std::vector<int> order;
    QList<int> cycle;
    if (!orderChannels(reads, &order, &cycle))
        return {};
    // Each result goes into the column that later channels read, so the dependency order is
    // essential. Every channel of the list is computed, not only those that `index` needs.
    for (int i : order)
        expressions[std::size_t(i)].evaluate(pending, 0, rows,
                                             pending.columns[std::size_t(i)].data());
    return pending.columns[std::size_t(index)];
}

// Rebuilds names, expressions, errors and order from m_definitions, but no values: recompute()
// must follow. The names come first because formulas are compiled against this object, whose
// formulaName() reads them.
void MathChannels::compileAll()
{
    m_formulaNames.clear();
    for (const MathChannel &c : m_definitions)
        m_formulaNames << mathFormulaName(c.name);
    const int n = int(m_definitions.size());
    const int fields = fieldCount();
    m_expressions.assign(std::size_t(n), Expression());
    m_errors = QStringList(n, QString());
    std::vector<QList<int>> reads(static_cast<std::size_t>(n));
    const ChannelLookup lookup(*this);
    for (int i = 0; i < n; ++i) {
        ExpressionError e;
        // The table's fields may have changed since the list was checked (another kind of
        // table was loaded): a formula that no longer compiles gives nulls and says why.
        if (m_fields.indexOf(m_formulaNames[i]) >= 0) {
            // The channel keeps an empty list of reads but still gets its place in m_order, and so
            // a column.
            m_errors[i] = QStringLiteral("the log has a field of that name");
            continue;
        }
        if (!m_expressions[std::size_t(i)].compile(m_definitions[i].formula, *this, &e, &lookup)) {
            m_errors[i] = e.message;
            continue;
        }
        for (int c : m_expressions[std::size_t(i)].channels())
            if (c >= fields)
                reads[std::size_t(i)] << c - fields;
    }
    // orderChannels() appends, so the old order must go first.
    m_order.clear();
    QList<int> cycle;
    if (!orderChannels(reads, &m_order, &cycle)) {
        // Only a list that was never validated can get here; give it nulls, not a guess.
        m_order.clear();
        // Every channel is blanked, not just those on the cycle. Each still goes into m_order,
        // because recompute() gives columns only to the channels listed there.
        for (int i = 0; i < n; ++i) {
            m_expressions[std::size_t(i)] = Expression();
            m_errors[i] = QStringLiteral("part of a cycle");
            m_order.push_back(i);
        }
    }
}

void MathChannels::recompute()
{
    const qsizetype rows = m_table->recordCount();
    m_columns.assign(m_definitions.size(), {});
    m_nulls.assign(m_definitions.size(), {});
    // All columns get their full size before the first is evaluated, since evaluate() writes
    // through a bare pointer. A new column holds zeros, not nulls, until its turn comes.
    for (int i : m_order) {
        // Fresh vectors of the exact size: no spare capacity after a load.
        std::vector<double> column(static_cast<std::size_t>(rows));
        m_columns[std::size_t(i)] = std::move(column);
        // Rounds up to whole words: 64 rows take one word, 65 take two.
        std::vector<std::uint64_t> nulls(static_cast<std::size_t>((rows + 63) / 64));
        m_nulls[std::size_t(i)] = std::move(nulls);
    }
    // Fill in dependency order; columns not yet filled are never read by those before them.
    for (int i : m_order) {
        m_expressions[std::size_t(i)].evaluate(*this, 0, rows, m_columns[std::size_t(i)].data());
        markNulls(i, 0);
    }
    emit valuesReset();
}

// Extends the columns to the table's present length, keeping the values already computed. Formulas
// that look back find the earlier rows still in place.
void MathChannels::computeRows(qsizetype first)
{
    const qsizetype rows = m_table->recordCount();
    // Without one column per definition there is nothing to extend, so everything is computed.
    if (m_columns.size() != std::size_t(m_definitions.size())) {
        recompute();
        return;
    }
    for (int i : m_order) {
        auto &column = m_columns[std::size_t(i)];
        // Starts at the column's own end if that comes earlier, so no gap is left: with 90 values,
        // first = 100 and 120 rows, rows 90 to 119 are computed.
        const qsizetype from = std::min<qsizetype>(first, qsizetype(column.size()));
        // Must come before data() is taken below, as growing may move the values.
        column.resize(std::size_t(rows));
        m_nulls[std::size_t(i)].resize(std::size_t((rows + 63) / 64));
        if (rows > from)
            m_expressions[std::size_t(i)].evaluate(*this, from, rows - from, column.data() + from);
        markNulls(i, from);
    }
}

// Brings the bitmap in line with the values from row `from` on. The column must be evaluated and
// the bitmap sized before the call.
void MathChannels::markNulls(int i, qsizetype from)
{
    const auto &values = m_columns[std::size_t(i)];
    auto &bits = m_nulls[std::size_t(i)];
    for (qsizetype r = from; r < qsizetype(values.size()); ++r) {
        // Row 70 is bit 6 of word 1. The bit is cleared as well as set, so an earlier mark does
        // not outlast a new value.
        const std::uint64_t bit = std::uint64_t(1) << (r % 64);
        if (std::isnan(values[std::size_t(r)]))
            bits[std::size_t(r / 64)] |= bit;
        else
            bits[std::size_t(r / 64)] &= ~bit;
    }
}

// The span points into this object's own storage: fetch it again after a recompute or appended
// rows. An index out of range gives an empty span.
std::span<const std::uint64_t> MathChannels::nullBitmap(int i) const
{
    if (i < 0 || std::size_t(i) >= m_nulls.size())
        return {};
    return m_nulls[std::size_t(i)];
}

std::span<const double> MathChannels::column(int i) const
{
    if (i < 0 || std::size_t(i) >= m_columns.size())
        return {};
    const auto &c = m_columns[std::size_t(i)];
    // Column and table can differ in length between a change of the table and the handling of its
    // signal, so the shorter length counts. As with nullBitmap(), the span does not outlast the
    // next computation.
    return {c.data(), std::min<std::size_t>(c.size(), std::size_t(rowCount()))};
}

double MathChannels::mathValue(qsizetype row, int i) const
{
    const auto c = column(i);
    // A row or channel out of range reads as null.
    return row >= 0 && std::size_t(row) < c.size() ? c[std::size_t(row)] : kNull;
}

qsizetype MathChannels::rowCount() const
{
    return m_table->recordCount();
}

int MathChannels::channelCount() const
{
    return fieldCount() + mathCount();
}

QString MathChannels::formulaName(int channel) const
{
    const int f = fieldCount();
    // value() gives an empty name for an index beyond the compiled names.
    return channel < f ? m_fields.formulaName(channel) : m_formulaNames.value(channel - f);
}

QString MathChannels::displayName(int channel) const
{
    const int f = fieldCount();
    // The definition is indexed directly, so `channel` must be below channelCount().
    return channel < f ? m_fields.displayName(channel) : m_definitions[channel - f].name;
}

bool MathChannels::isNumeric(int channel) const
{
    // A math channel counts as numeric even when its formula failed and it holds only nulls.
    return channel >= fieldCount() || m_fields.isNumeric(channel);
}

void MathChannels::read(int channel, qsizetype first, qsizetype count, double *out) const
{
    const int f = fieldCount();
    if (channel < f) {
        m_fields.read(channel, first, count, out);
        return;
    }
    // Rows not computed yet read as null. With 100 values, first = 98 and count = 5, out[0] and
    // out[1] get values and the other three stay null.
    const auto values = column(channel - f);
    const qsizetype size = qsizetype(values.size());
    const qsizetype begin = std::clamp<qsizetype>(first, 0, size);
    const qsizetype end = std::clamp<qsizetype>(first + count, 0, size);
    std::fill(out, out + count, kNull);
    if (end > begin)
        std::copy(values.begin() + begin, values.begin() + end, out + (begin - first));
}

std::optional<ChannelSource::Range> MathChannels::declaredRange(int channel) const
{
    const int f = fieldCount();
    if (channel < f)
        return std::nullopt;
    const MathChannel &c = m_definitions[channel - f];
    // A range needs both limits; a channel with only one is treated as having none.
    if (c.minimum && c.maximum)
        return Range{*c.minimum, *c.maximum};
    return std::nullopt;
}

std::size_t MathChannels::memoryBytes() const
{
    std::size_t total = 0;
    for (const auto &c : m_columns)
        total += c.capacity() * sizeof(double);
    for (const auto &n : m_nulls)
        total += n.capacity() * sizeof(std::uint64_t);
    return total;
}

} // namespace tq
