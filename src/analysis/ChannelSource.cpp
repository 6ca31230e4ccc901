// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ChannelSource.h"

#include "store/LogTable.h"

#include <algorithm>

namespace tq {

// Gives channels their look-ups by name and reads a log table's fields as doubles. The base
// class's look-ups and single-value read go through virtual methods such as channelCount,
// formulaName and read, so they work for whatever columns a derived source supplies. LogColumns
// forwards those calls to its table, and its read ends in readLogColumn, which fills the whole
// output block, picks the typed column by storage class and turns nulls into NaN.
int ChannelSource::indexOf(QStringView name) const
{
    const int n = channelCount();
    for (int c = 0; c < n; ++c)
        if (formulaName(c) == name)
            return c;
    // Reached only when no formula name matched exactly: with channels "rpm" and "RPM", in that
    // order, a search for "RPM" finds the second but "Rpm" finds the first.
    for (int c = 0; c < n; ++c)
        if (displayName(c).compare(name, Qt::CaseInsensitive) == 0 ||
            formulaName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QStringList ChannelSource::formulaNames() const
{
    QStringList names;
    for (int c = 0; c < channelCount(); ++c)
        if (isNumeric(c))
            names << formulaName(c);
    return names;
}

int ChannelSource::timeChannel() const
{
    for (int c = 0; c < channelCount(); ++c)
        if (formulaName(c) == u"LogTime")
            return c;
    return -1;
}

double ChannelSource::value(int channel, qsizetype row) const
{
    double v = kNull;
    read(channel, row, 1, &v);
    return v;
}

ChannelLookup::ChannelLookup(const ChannelSource &source)
{
    const int n = source.channelCount();
    m_first.reserve(n);
    for (int c = 0; c < n; ++c) {
        const QString name = source.formulaName(c);
        // For a repeated name, value() returns the index already stored, so the insert writes it
        // back unchanged.
        m_first.insert(name, m_first.value(name, c)); // the first channel of a name wins
        if (source.isNumeric(c)) {
            m_numeric.insert(name);
            m_names << name;
        }
    }
    // Must follow the loop, since channel() looks in m_first.
    m_time = channel(QStringLiteral("LogTime"));
}

qsizetype LogColumns::rowCount() const
{
    return m_table->recordCount();
}

int LogColumns::channelCount() const
{
    return m_table->fieldCount();
}

QString LogColumns::formulaName(int channel) const
{
    return m_table->field(channel).name;
}

QString LogColumns::displayName(int channel) const
{
    return m_table->field(channel).displayName();
}

bool LogColumns::isNumeric(int channel) const
{
    return m_table->field(channel).storage() != StorageClass::String;
}

void LogColumns::read(int channel, qsizetype first, qsizetype count, double *out) const
{
    readLogColumn(*m_table, channel, first, count, out);
}

namespace {
template <typename T>
void copyWithNulls(std::span<const T> values, std::span<const std::uint64_t> nulls, qsizetype first,
                   qsizetype count, double *out)
{
    // Whole words of the bitmap without a null convert in one loop the compiler vectorizes.
    qsizetype i = 0;
    // Each pass stays within one bitmap word. With first = 60 and count = 10, the first takes rows
    // 60 to 63, the second rows 64 to 69.
    while (i < count) {
        const auto r = std::size_t(first + i);
        const std::uint64_t word = nulls[r / 64];
        const qsizetype run = std::min<qsizetype>(count - i, qsizetype(64 - r % 64));
        // The shift drops the bits of rows before r. A null beyond the run still selects the
        // slower branch, which gives the same values.
        if ((word >> (r % 64)) == 0) {
            for (qsizetype k = 0; k < run; ++k)
                out[i + k] = double(values[r + std::size_t(k)]);
        } else {
            for (qsizetype k = 0; k < run; ++k)
                out[i + k] = (word >> ((r + std::size_t(k)) % 64)) & 1u
                                 ? kNull
                                 : double(values[r + std::size_t(k)]);
        }
        i += run;
    }
}
} // namespace

void readLogColumn(const LogTable &table, int field, qsizetype first, qsizetype count, double *out)
{
    const qsizetype rows = table.recordCount();
    // Rows before the first and after the last read as null.
    const qsizetype lead = std::clamp<qsizetype>(-first, 0, count);
    // With first = -2, count = 5 and a table of 2 rows, lead is 2 and inside is 2: two nulls, two
    // values, one null.
    std::fill(out, out + lead, kNull);
    const qsizetype begin = first + lead;
    const qsizetype end = std::min(first + count, rows);
    const qsizetype inside = std::max<qsizetype>(0, end - begin);
    std::fill(out + lead + inside, out + count, kNull);
    // Nothing overlaps the table, and the fills above have already set the whole block to null.
    if (inside == 0)
        return;
    double *dst = out + lead;
    const auto nulls = table.nullBitmap(field);
    switch (table.field(field).storage()) {
    case StorageClass::Int32:
        copyWithNulls(table.int32Column(field), nulls, begin, inside, dst);
        break;
    case StorageClass::Int64:
        copyWithNulls(table.int64Column(field), nulls, begin, inside, dst);
        break;
    case StorageClass::Double:
        copyWithNulls(table.doubleColumn(field), nulls, begin, inside, dst);
        break;
    case StorageClass::Bool:
        for (qsizetype i = 0; i < inside; ++i)
            dst[i] = table.isNull(begin + i, field) ? kNull
                                                    : (table.boolValue(begin + i, field) ? 1 : 0);
        break;
    case StorageClass::String:
        std::fill(dst, dst + inside, kNull);
        break;
    }
}

} // namespace tq
