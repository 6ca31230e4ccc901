// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/MathChannelDraft.h"

#include "analysis/MathChannels.h"
#include "analysis/TableText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace tq {

namespace {

// A range limit as typed: with a full stop, or with the user's decimal separator. Group
// separators are refused, so that "1,5" is never read as 15.
std::optional<double> readLimit(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return std::nullopt;
    double v = QLocale::c().toDouble(t, ok);
    if (!*ok) {
        QLocale locale;
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        v = locale.toDouble(t, ok);
    }
    *ok = *ok && std::isfinite(v);
    return v;
}

} // namespace

MathChannelDraft::Row MathChannelDraft::rowOf(const MathChannel &c)
{
    return {c.name,
            c.formula,
            c.unit,
            c.pattern,
            c.minimum ? shortestNumber(*c.minimum) : QString(),
            c.maximum ? shortestNumber(*c.maximum) : QString()};
}

void MathChannelDraft::setChannels(const QList<MathChannel> &channels)
{
    m_rows.clear();
    for (const MathChannel &c : channels)
        m_rows << rowOf(c);
}

bool MathChannelDraft::moveRow(int from, int to)
{
    if (from < 0 || to < 0 || from >= rowCount() || to >= rowCount())
        return false;
    m_rows.move(from, to);
    return true;
}

QList<MathChannel> MathChannelDraft::missingStarters() const
{
    QList<MathChannel> out;
    for (const MathChannel &starter : starterMathChannels()) {
        const QString name = mathFormulaName(starter.name);
        const bool used = std::any_of(m_rows.begin(), m_rows.end(), [&](const Row &r) {
            return mathFormulaName(r[Name]).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!used)
            out << starter;
    }
    return out;
}

bool MathChannelDraft::toChannels(QList<MathChannel> *out, Fault *fault) const
{
    QList<MathChannel> list;
    const Fault found = read(&list);
    *fault = found;
    if (!found.ok())
        return false;
    *out = list;
    return true;
}

bool MathChannelDraft::check(const MathChannels &log, QList<MathChannel> *out, Fault *fault) const
{
    QList<MathChannel> list;
    Fault found = read(&list);
    QString message;
    int index = -1;
    ExpressionError formulaError;
    // The first row at fault is the one reported, whichever check finds it.
    if (!log.validate(list, &message, &index, &formulaError) && (found.ok() || index < found.row)) {
        // validate() fills the formula's error only when the formula is at fault (a cycle
        // included); otherwise it is the name.
        found = {index, formulaError.ok() ? Name : Formula, message};
    }
    *fault = found;
    if (!found.ok())
        return false;
    *out = list;
    return true;
}

MathChannelDraft::Fault MathChannelDraft::read(QList<MathChannel> *out) const
{
    // Every row is read, a wrong limit as none, so that the formulas can be checked as well.
    Fault fault;
    out->clear();
    for (int r = 0; r < rowCount(); ++r) {
        const Row &row = m_rows[r];
        MathChannel c{row[Name].trimmed(), row[Formula], row[Unit], row[Pattern], {}, {}};
        auto report = [&](Field field, const QString &message) {
            if (fault.ok())
                fault = {r, field, message};
        };
        if (c.name.isEmpty())
            report(Name, QStringLiteral("Math channel %1 needs a name").arg(r + 1));
        for (auto [field, key, limit] :
             {std::tuple{Minimum, "min", &c.minimum}, std::tuple{Maximum, "max", &c.maximum}}) {
            bool ok = false;
            *limit = readLimit(row[field], &ok);
            if (!ok) {
                *limit = std::nullopt;
                report(field, QStringLiteral("Math channel \"%1\": \"%2\" must be a number")
                                  .arg(c.name, QLatin1String(key)));
            }
        }
        if (c.minimum && c.maximum && !(*c.minimum < *c.maximum))
            report(Minimum, QStringLiteral("Math channel \"%1\": \"min\" must be less than \"max\"")
                                .arg(c.name));
        *out << c;
    }
    return fault;
}

} // namespace tq
