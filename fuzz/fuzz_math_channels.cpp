// SPDX-License-Identifier: GPL-3.0-or-later
// The formula compiler with math channel lists: any bytes, read as a math channel file, or else
// as lines of "NAME: FORMULA", are checked and put into use over a small log, and each formula
// is compiled alone and as a filter. A list is taken whole or refused whole; a list in use gives
// one column a channel, each value null or finite; the file form reads back as written.
#include "analysis/Expression.h"
#include "analysis/MathChannelList.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "store/LogTable.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

constexpr qsizetype kRows = 24;
constexpr qsizetype kMaxChannels = 200; // keeps an input's run short

const tq::LogTable &sampleLog()
{
    static const tq::LogTable *table = [] {
        auto *t = new tq::LogTable;
        for (qsizetype i = 0; i < kRows; ++i) {
            const auto r = t->insert();
            t->setInt(r, tq::LogTable::RecordNumber, i + 1);
            t->setFloat(r, tq::LogTable::LogTime, double(i / 2) * 0.2); // two rows share a time
            if (i % 5 != 3)                                             // some nulls
                t->setInt(r, tq::LogTable::RPM, 800 + i * 250);
            t->setFloat(r, tq::LogTable::TPS, double(i % 7) * 10.0);
            t->setFloat(r, tq::LogTable::FR1, 11.0 + double(i % 9) * 0.5);
        }
        t->post();
        return t;
    }();
    return *table;
}

QList<tq::MathChannel> listFromLines(const QString &text)
{
    QList<tq::MathChannel> list;
    for (const QString &line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        tq::MathChannel c;
        c.name = colon < 0 ? QStringLiteral("C%1").arg(list.size()) : line.left(colon).trimmed();
        c.formula = colon < 0 ? line : line.mid(colon + 1);
        list << c;
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<tq::MathChannel> list;
    QString error;
    if (!tq::parseMathChannels(bytes, &list, &error)) {
        check(!error.isEmpty());
        list = listFromLines(QString::fromUtf8(bytes));
    } else {
        QList<tq::MathChannel> again;
        check(tq::parseMathChannels(tq::mathChannelsToJson(list), &again, &error));
        check(again == list);
    }
    if (list.size() > kMaxChannels)
        return 0;

    const tq::LogTable &log = sampleLog();
    tq::MathChannels m(log);
    int at = -1;
    const bool valid = m.validate(list, &error, &at);
    check(valid == m.setDefinitions(list, &error));
    if (valid) {
        check(m.mathCount() == int(list.size()));
        for (int i = 0; i < m.mathCount(); ++i) {
            check(m.column(i).size() == std::size_t(kRows));
            for (const double v : m.column(i))
                check(std::isnan(v) || std::isfinite(v));
        }
    } else {
        check(!error.isEmpty());
        check(at >= -1 && at < int(list.size()));
        check(m.mathCount() == 0);
    }

    const tq::LogColumns columns(log);
    for (const tq::MathChannel &c : list) {
        tq::Expression e;
        tq::ExpressionError ee;
        if (e.compile(c.formula, columns, &ee)) {
            check(ee.ok());
            const std::vector<double> values = e.evaluate(columns);
            check(values.size() == std::size_t(kRows));
            for (const double v : values)
                check(std::isnan(v) || std::isfinite(v));
        } else {
            check(!ee.ok() && !ee.message.isEmpty());
            check(ee.position >= -1 && ee.position <= c.formula.size());
        }
        tq::RowMask mask;
        if (tq::evaluateFilter(c.formula, m, &mask, &ee))
            check(mask.pass.empty() || qsizetype(mask.pass.size()) == kRows);
    }
    return 0;
}
