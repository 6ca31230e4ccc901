// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Expression.h"

#include "analysis/ChannelSource.h"
#include "analysis/ColumnMachine.h"

#include <muParser.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tq {

namespace {

// Rows per block: large enough that the per-block cost vanishes, small enough that a formula's
// inputs and intermediate columns stay in the processor's cache.
constexpr qsizetype kChunk = 4096;

// Takes letters beyond ASCII too, so that a name such as "Größe" is read as one word here even
// though isMuparserName turns it down.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}
// muparser's variable names are plain ASCII identifiers.
bool isMuparserName(const QString &name)
{
    // Static, so the pattern is compiled once. A name that fails it is left undefined in parse(),
    // but NAME[-k] and ddt(NAME) can still use one, because bind() gives muparser an ASCII
    // variable in its place.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// One piece of the formula that rewrite() swapped for a variable name. Both ranges are half-open,
// and they are recorded from left to right, which originalPosition relies on to stop early.
struct Replacement {
    int rewrittenStart, rewrittenEnd, originalStart, originalEnd;
};

// Maps a position in the rewritten text back to the formula the user wrote.
int originalPosition(const std::vector<Replacement> &reps, int pos)
{
    // How far the original text is ahead of the rewritten one at pos. With "ddt(RPM)" (8
    // characters) replaced by "_ddt_3" (6), delta is 2 afterwards, so rewritten position 9 is
    // position 11 in the formula.
    int delta = 0;
    for (const Replacement &r : reps) {
        if (pos < r.rewrittenStart)
            break;
        // A position inside a replacement has no exact counterpart, so it maps to the start of
        // what the user wrote there.
        if (pos < r.rewrittenEnd)
            return r.originalStart;
        // Both ends are absolute positions, so this is already the total shift and must not be
        // added to the earlier delta.
        delta = r.originalEnd - r.rewrittenEnd;
    }
    return pos + delta;
}

ExpressionError makeError(ExpressionError::Kind kind, int position, const QString &token,
                          const QString &message)
{
    ExpressionError e;
    e.kind = kind;
    e.position = position;
    e.token = token;
    e.message = message;
    return e;
}

// Positions are 0-based in ExpressionError and 1-based in messages.
QString positionText(int position)
{
    return QString::number(position + 1);
}

ExpressionError syntaxError(int position, const QString &token, const QString &what)
{
    const QString where =
        token.isEmpty() ? QStringLiteral("Syntax error at position %1").arg(positionText(position))
                        : QStringLiteral("Syntax error at position %1 near \"%2\"")
                              .arg(positionText(position), token);
    // The two texts go into one arg() call, which replaces in a single pass; chained calls would
    // treat a "%2" inside the user's token as a placeholder.
    return makeError(ExpressionError::Kind::Syntax, position, token,
                     QStringLiteral("%1: %2").arg(where, what));
}

// The position is that of the name itself, also when it stands inside ddt(). The caller passes the
// whole list of names so that the message can show what would have worked.
ExpressionError unknownName(int position, const QString &name, const QStringList &known)
{
    return makeError(ExpressionError::Kind::UnknownName, position, name,
                     QStringLiteral("Unknown name \"%1\" at position %2. Known names: %3")
                         .arg(name, positionText(position), known.join(QStringLiteral(", "))));
}

// The identifier at the start of text, or its first character.
QString leadingToken(const QString &text)
{
    // Muparser's token may run on to the end of the formula: "RPMx + 3" is cut to "RPMx" and "+ 3"
    // to "+". Blank text gives an empty token, and syntaxError then leaves out the "near" part.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return t;
    if (!isNameChar(t[0]))
        return t.left(1);
    int n = 0;
    while (n < t.size() && isNameChar(t[n]))
        ++n;
    return t.left(n);
}

// Returns s.size() when only spaces are left, so callers must test the result before indexing with
// it.
int skipSpaces(const QString &s, int i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

// Reads an identifier at i; returns its end, or i when there is none.
int readName(const QString &s, int i)
{
    if (i >= s.size() || !isNameStart(s[i]))
        return i;
    int j = i + 1;
    while (j < s.size() && isNameChar(s[j]))
        ++j;
    return j;
}

// Every name muparser could read as a variable in the text: each run of name characters, and
// each one that starts after a digit ("2RPM" is 2 and RPM to muparser).
QSet<QString> namesIn(const QString &text)
{
    QSet<QString> names;
    for (int i = 0; i < text.size(); ++i) {
        // A name also starts after a digit but not after a letter or underscore: "A1B" gives "A1B"
        // and "B", while "RPM" gives only itself. A surplus name does no harm, since parse()
        // defines only channel names and then keeps only the ones muparser really used.
        if (isNameStart(text[i]) && (i == 0 || !isNameStart(text[i - 1])))
            names.insert(text.mid(i, readName(text, i) - i));
    }
    return names;
}

// Turns one formula into the text and bindings an Expression needs, and is meant for a single run.
// checkOperators refuses what muparser would accept but a column cannot use, rewrite replaces
// NAME[-k] and ddt(NAME) with generated variables, and parse lets muparser judge the rest and adds
// the plain channels. m_reps carries the position shifts from rewrite to parse, so that muparser's
// errors can point into the user's text.
class Compiler {
public:
    Compiler(const QString &formula, const ChannelLookup &lookup)
        : m_formula(formula), m_lookup(lookup), m_known(lookup.formulaNames())
    {
    }

    // The outputs are written only once all steps have passed; on false only the error has been
    // filled.
    bool run(QString *rewritten, std::vector<Expression::Binding> *bindings, ExpressionError *error)
    {
        if (m_formula.trimmed().isEmpty()) {
            *error = makeError(ExpressionError::Kind::Empty, -1, {},
                               QStringLiteral("The formula is empty"));
            return false;
        }
        // The operator check comes first because it works on the untouched formula, so its
        // positions need no mapping back.
        if (!checkOperators(error) || !rewrite(error))
            return false;
        if (!parse(error))
            return false;
        *rewritten = m_rewritten;
        *bindings = std::move(m_bindings);
        return true;
    }

private:
    // muparser accepts assignment to a variable and several comma-separated results; neither
    // has a meaning for a column.
    bool checkOperators(ExpressionError *error)
    {
        // Commas inside parentheses separate function arguments, as in "max(RPM, 1)", and pass;
        // "RPM, 1" is refused at depth 0. Unbalanced parentheses are left for muparser to report.
        int depth = 0;
        for (int i = 0; i < m_formula.size(); ++i) {
            const QChar c = m_formula[i];
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            else if (c == u',' && depth == 0) {
                *error = syntaxError(i, QStringLiteral(","),
                                     QStringLiteral("a formula gives one value"));
                return false;
            } else if (c == u'=') {
                const QChar before = i > 0 ? m_formula[i - 1] : QChar();
                const QChar after = i + 1 < m_formula.size() ? m_formula[i + 1] : QChar();
                if (after == u'=') {
                    // Together with the loop's own step this passes both characters of "==".
                    // Otherwise the second one would be looked at by itself and reported as an
                    // assignment.
                    ++i;
                    continue;
                }
                // What remains is a single "=", which is fine only as the end of <=, >= or !=.
                if (before != u'<' && before != u'>' && before != u'!') {
                    *error =
                        syntaxError(i, QStringLiteral("="), QStringLiteral("use == to compare"));
                    return false;
                }
            }
        }
        return true;
    }

    // Gives the channel number, or -1 with the error filled. The name must be one a formula may
    // use before its number is asked for.
    int channelOrError(int position, const QString &name, ExpressionError *error)
    {
        const int c = m_lookup.isFormulaName(name) ? m_lookup.channel(name) : -1;
        if (c < 0)
            *error = unknownName(position, name, m_known);
        return c;
    }

    // Equal uses share one variable and so one buffer in evaluate(). The fields are compared one
    // by one because the new binding has no variable name yet, which operator== would count as a
    // difference.
    QString bind(Expression::Binding b)
    {
        for (const auto &have : m_bindings)
            if (have.kind == b.kind && have.channel == b.channel && have.lag == b.lag)
                return have.variable;
        // Lag and channel together keep the names distinct: two rows back on channel 3 is
        // "_lag2_3", and ddt of channel 3 is "_ddt_3".
        b.variable = b.kind == Expression::Binding::Kind::Lag
                         ? QStringLiteral("_lag%1_%2").arg(b.lag).arg(b.channel)
                         : QStringLiteral("_ddt_%1").arg(b.channel);
        m_bindings.push_back(b);
        return b.variable;
    }

    // NAME[-k] and ddt(NAME) become variables of their own, filled from shifted or differenced
    // columns before muparser runs.
    bool rewrite(ExpressionError *error)
    {
        const QString &s = m_formula;
        int i = 0;
        // The end of the source text already carried over to m_rewritten.
        int copied = 0;
        // Copies the untouched text before the piece, then its substitute, and notes both ranges.
        // For "2*ddt(RPM)+1" with RPM as channel 3, from is 2 and to is 10; the text becomes
        // "2*_ddt_3" and the entry is {2, 8, 2, 10}. The "+1" follows with the next copy.
        const auto replace = [&](int from, int to, const QString &with) {
            m_rewritten += s.mid(copied, from - copied);
            const int start = int(m_rewritten.size());
            m_rewritten += with;
            m_reps.push_back({start, int(m_rewritten.size()), from, to});
            copied = to;
        };
        while (i < s.size()) {
            const QChar c = s[i];
            // Skip numbers whole, so that the "e5" of 1e5 is not taken for a name.
            if (c.isDigit() || (c == u'.' && i + 1 < s.size() && s[i + 1].isDigit())) {
                // A sign belongs to the number only straight after an e, as in "1e-5". Looking at
                // s[i - 1] is in range because the first character is a digit or a point and is
                // taken before the sign test.
                while (i < s.size() &&
                       (isNameChar(s[i]) || s[i] == u'.' ||
                        ((s[i] == u'+' || s[i] == u'-') && (s[i - 1] == u'e' || s[i - 1] == u'E'))))
                    ++i;
                continue;
            }
            // A bracket that directly follows a name is dealt with further down, so one met here
            // has nothing to shift, as in "(RPM)[-1]".
            if (c == u'[') {
                *error = makeError(ExpressionError::Kind::BadOffset, i, QStringLiteral("["),
                                   offsetMessage(i, QStringLiteral("[")));
                return false;
            }
            if (!isNameStart(c)) {
                ++i;
                continue;
            }
            const int nameEnd = readName(s, i);
            const QString name = s.mid(i, nameEnd - i);
            const int next = skipSpaces(s, nameEnd);
            // Only "ddt" followed by a parenthesis is the difference; without one it is treated as
            // an ordinary name.
            if (name == u"ddt" && next < s.size() && s[next] == u'(') {
                const int argStart = skipSpaces(s, next + 1);
                const int argEnd = readName(s, argStart);
                const int close = skipSpaces(s, argEnd);
                // Anything but a single name up to the closing parenthesis is refused. For
                // "ddt(RPM+1)" the name ends at "+", so close stands on "+" and the token shown is
                // "ddt(RPM+".
                if (argEnd == argStart || close >= s.size() || s[close] != u')') {
                    // Cut to the formula's length for a missing parenthesis, where close is
                    // already at the end.
                    const QString token = s.mid(i, std::min<int>(int(s.size()), close + 1) - i);
                    *error = makeError(ExpressionError::Kind::BadDdt, i, token,
                                       QStringLiteral("Bad ddt at position %1 near \"%2\": write "
                                                      "ddt(NAME) with one channel name")
                                           .arg(positionText(i), token));
                    return false;
                }
                const QString arg = s.mid(argStart, argEnd - argStart);
                const int channel = channelOrError(argStart, arg, error);
                if (channel < 0)
                    return false;
                if (m_lookup.timeChannel() < 0) {
                    *error = makeError(ExpressionError::Kind::NoTime, i, QStringLiteral("ddt"),
                                       QStringLiteral("ddt at position %1 needs the LogTime "
                                                      "channel, which this log lacks")
                                           .arg(positionText(i)));
                    return false;
                }
                replace(i, close + 1, bind({Expression::Binding::Kind::Ddt, channel, 0, {}}));
                i = close + 1;
                continue;
            }
            if (next < s.size() && s[next] == u'[') {
                // \G ties the match to the bracket at next; without it a later, well-formed offset
                // in the formula could match instead. At most four digits are taken, so toInt
                // cannot overflow.
                static const QRegularExpression lag(
                    QStringLiteral("\\G\\[\\s*-\\s*(\\d{1,4})\\s*\\]"));
                const auto m = lag.match(s, next);
                const int k = m.hasMatch() ? m.captured(1).toInt() : 0;
                // No match leaves k at 0, so this one test covers "[2]", "[-0]", "[-1001]" and
                // "[-12345]" alike.
                if (k < 1 || k > Expression::kMaxLag) {
                    const int close = int(s.indexOf(u']', next));
                    const QString token = close < 0 ? s.mid(i) : s.mid(i, close + 1 - i);
                    *error = makeError(ExpressionError::Kind::BadOffset, i, token,
                                       offsetMessage(i, token));
                    return false;
                }
                // Looked up after the offset has been accepted, so a bad offset is reported ahead
                // of an unknown name.
                const int channel = channelOrError(i, name, error);
                if (channel < 0)
                    return false;
                const int end = int(m.capturedEnd(0));
                replace(i, end, bind({Expression::Binding::Kind::Lag, channel, k, {}}));
                i = end;
                continue;
            }
            // A plain name stays in the text as it is; parse() finds out whether it is known.
            i = nameEnd;
        }
        m_rewritten += s.mid(copied);
        return true;
    }

    static QString offsetMessage(int position, const QString &token)
    {
        return QStringLiteral("Bad row offset at position %1 near \"%2\": write NAME[-k] with k "
                              "from 1 to %3")
            .arg(positionText(position), token)
            .arg(Expression::kMaxLag);
    }

    // Runs the rewritten formula once on a dummy value, only to have muparser check it and say
    // which variables it uses; the result is dropped. The parser gets the same set-up as in
    // evaluate(), so both accept the same language.
    bool parse(ExpressionError *error)
    {
        mu::Parser p;
        ColumnMachine::setUpParser(p);
        double dummy = 0;
        try {
            // Only the names the formula holds are defined, so that compiling costs the same
            // however many channels there are.
            for (const QString &name : namesIn(m_rewritten))
                if (m_lookup.isFormulaName(name) && isMuparserName(name))
                    p.DefineVar(name.toStdString(), &dummy);
            for (const auto &b : m_bindings)
                p.DefineVar(b.variable.toStdString(), &dummy);
            p.SetExpr(m_rewritten.toStdString());
            p.Eval(); // parses, and fails on a name that is not defined
            // The map is ordered by name, not by place in the formula, hence the sort below.
            const auto used = p.GetUsedVar();
            std::vector<Expression::Binding> plain;
            for (const auto &[var, ptr] : used) {
                const QString name = QString::fromStdString(var);
                // The generated variables are already in m_bindings, put there by bind().
                if (name.startsWith(u"_lag") || name.startsWith(u"_ddt_"))
                    continue;
                plain.push_back(
                    {Expression::Binding::Kind::Value, m_lookup.channel(name), 0, name});
            }
            // Keep the order of first use in the formula, for channels().
            std::sort(plain.begin(), plain.end(), [&](const auto &a, const auto &b) {
                return m_rewritten.indexOf(a.variable) < m_rewritten.indexOf(b.variable);
            });
            // Plain channels go in front of the lagged and differenced ones that rewrite() added
            // earlier.
            m_bindings.insert(m_bindings.begin(), plain.begin(), plain.end());
        } catch (const mu::ParserError &e) {
            const int pos =
                std::clamp(originalPosition(m_reps, int(e.GetPos())), 0, int(m_formula.size()));
            const QString token = leadingToken(QString::fromStdString(e.GetToken()));
            // Muparser gives this code for text it cannot place. Only something that looks like a
            // name becomes an unknown name; a stray symbol remains a syntax error.
            if (e.GetCode() == mu::ecUNASSIGNABLE_TOKEN && !token.isEmpty() &&
                isNameStart(token[0])) {
                *error = unknownName(pos, token, m_known);
                return false;
            }
            // Muparser's own position counts in the rewritten text, so it is cut from the message
            // and the mapped one is shown.
            static const QRegularExpression where(
                QStringLiteral("\\s*(found\\s+)?at position \\d+\\.?\\s*$"));
            QString what = QString::fromStdString(e.GetMsg());
            what.remove(where);
            // The token muparser quotes runs to the end of the formula; ours is shown instead.
            static const QRegularExpression quoted(QStringLiteral("\\s*\"[^\"]*\""));
            what.remove(quoted);
            *error = syntaxError(pos, token, what);
            return false;
        }
        return true;
    }

    // References, not copies: the formula and the lookup must outlive the Compiler. compile() uses
    // it within a single expression.
    const QString &m_formula;
    const ChannelLookup &m_lookup;
    const QStringList &m_known;
    QString m_rewritten;
    std::vector<Replacement> m_reps;
    std::vector<Expression::Binding> m_bindings;
};

} // namespace

bool Expression::compile(const QString &formula, const ChannelSource &source,
                         ExpressionError *error, const ChannelLookup *lookup)
{
    // Filled only when the caller gave no lookup. It lives to the end of the function, so the
    // pointer into it stays valid for the Compiler.
    std::optional<ChannelLookup> own;
    if (!lookup)
        lookup = &own.emplace(source);
    ExpressionError local;
    ExpressionError &e = error ? *error : local;
    e = {};
    // The results are gathered in locals, so a failed compile leaves an earlier formula in working
    // order.
    QString rewritten;
    std::vector<Binding> bindings;
    if (!Compiler(formula, *lookup).run(&rewritten, &bindings, &e))
        return false;
    m_formula = formula;
    m_rewritten = rewritten;
    m_bindings = std::move(bindings);
    m_valid = true;
    return true;
}

// A channel used both plainly and with an offset has two bindings but is listed once.
QList<int> Expression::channels() const
{
    QList<int> out;
    for (const Binding &b : m_bindings)
        if (!out.contains(b.channel))
            out << b.channel;
    return out;
}

std::vector<double> Expression::evaluate(const ChannelSource &source) const
{
    std::vector<double> out(std::size_t(source.rowCount()));
    evaluate(source, 0, source.rowCount(), out.data());
    return out;
}

// The parser, the column machine and the buffers are built anew on each call, so nothing is kept
// in the Expression between calls. The bindings hold the channel numbers found by compile(), so
// the source must number its channels the same way.
void Expression::evaluate(const ChannelSource &source, qsizetype first, qsizetype count,
                          double *out) const
{
    if (count <= 0)
        return;
    if (!m_valid) {
        std::fill(out, out + count, kNull);
        return;
    }
    const qsizetype chunk = std::min(count, kChunk);
    // One input column for each binding. Muparser is given the addresses of these buffers, so they
    // must not be resized once the variables are defined.
    std::vector<std::vector<double>> buffers(m_bindings.size(),
                                             std::vector<double>(std::size_t(chunk)));
    std::vector<double> values, times;
    // Looked up only for ddt(): without LogTime the search would cross every channel.
    const bool differences = std::any_of(m_bindings.begin(), m_bindings.end(), [](const auto &b) {
        return b.kind == Binding::Kind::Ddt;
    });
    const int timeChannel = differences ? source.timeChannel() : -1;
    mu::Parser p;
    try {
        ColumnMachine::setUpParser(p);
        for (std::size_t b = 0; b < m_bindings.size(); ++b)
            p.DefineVar(m_bindings[b].variable.toStdString(), buffers[b].data());
        p.SetExpr(m_rewritten.toStdString());
        p.Eval(); // compiles the bytecode
        ColumnMachine machine;
        // When prepare() returns false, the chunks go through muparser's own bulk evaluation
        // instead, over the same buffers.
        const bool columns = machine.prepare(p, chunk);
        for (qsizetype start = first; start < first + count; start += chunk) {
            // The last chunk may be shorter: 10000 rows run as 4096, 4096 and 1808.
            const qsizetype n = std::min(chunk, first + count - start);
            for (std::size_t b = 0; b < m_bindings.size(); ++b) {
                const Binding &bd = m_bindings[b];
                double *buf = buffers[b].data();
                switch (bd.kind) {
                case Binding::Kind::Value:
                    source.read(bd.channel, start, n, buf);
                    break;
                case Binding::Kind::Lag:
                    // Reading from an earlier row is the whole shift. With a lag of 3 the first
                    // chunk begins at row -3, and the rows before the log count as null.
                    source.read(bd.channel, start - bd.lag, n, buf);
                    break;
                case Binding::Kind::Ddt:
                    values.resize(std::size_t(n + 1));
                    times.resize(std::size_t(n + 1));
                    // One row more than the chunk, starting one earlier, so that its first row
                    // also has a predecessor: the chunk from row 4096 reads from 4095. Hence
                    // values[i + 1] belongs to output row i and values[i] to the row before it.
                    source.read(bd.channel, start - 1, n + 1, values.data());
                    source.read(timeChannel, start - 1, n + 1, times.data());
                    for (qsizetype i = 0; i < n; ++i) {
                        const double dt = times[std::size_t(i + 1)] - times[std::size_t(i)];
                        const double d = (values[std::size_t(i + 1)] - values[std::size_t(i)]) / dt;
                        // From 2000 to 2100 in 0.05 s is 2000 per second. Equal times give null
                        // instead of a division by zero, and a null value or time on either row
                        // makes d not finite, so that row is null too.
                        buf[i] = dt != 0 && std::isfinite(d) ? d : kNull;
                    }
                    break;
                }
            }
            double *res = out + (start - first);
            if (columns)
                machine.run(n, res);
            else
                p.Eval(res, int(n));
            // Nulls are carried over by hand because a comparison hides them: "RPM > 3000" on a
            // NaN gives 0. An input in the branch of ?: that was not taken counts as well.
            for (std::size_t b = 0; b < m_bindings.size(); ++b) {
                const double *buf = buffers[b].data();
                for (qsizetype i = 0; i < n; ++i)
                    if (std::isnan(buf[i]))
                        res[i] = kNull;
            }
            // Infinities, as from a division by zero, become the same null as the rest.
            for (qsizetype i = 0; i < n; ++i)
                if (!std::isfinite(res[i]))
                    res[i] = kNull;
        }
    } catch (const mu::ParserError &) {
        // Compiled formulas parse; a failure here leaves nulls rather than wrong numbers.
        std::fill(out, out + count, kNull);
    }
}

} // namespace tq
