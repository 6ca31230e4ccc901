// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cmath>
#include <limits>
#include <optional>

namespace tq {

class LogTable;

inline constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
inline bool isNullValue(double v)
{
    return std::isnan(v);
}

// The numeric columns that formulas, the table and the scatter read: a log's fields, and after
// them any derived columns. Every value is read as a double, a null as NaN. Channels are numbered
// from 0; a channel's formula name is what a formula writes to use it.
class ChannelSource {
public:
    virtual ~ChannelSource() = default;
    virtual qsizetype rowCount() const = 0;
    virtual int channelCount() const = 0;
    virtual QString formulaName(int channel) const = 0;
    // The name shown in lists and headings (a math channel's own name, with spaces).
    virtual QString displayName(int channel) const { return formulaName(channel); }
    // False for columns that hold no numbers (text fields): formulas cannot use them.
    virtual bool isNumeric(int) const { return true; }
    // Rows [first, first + count) of the channel into out; rows outside the table read as null.
    virtual void read(int channel, qsizetype first, qsizetype count, double *out) const = 0;
    // A range the channel's definition gives (a math channel's min and max); none by default.
    struct Range {
        double minimum = 0;
        double maximum = 0;
        bool operator==(const Range &) const = default;
    };
    virtual std::optional<Range> declaredRange(int) const { return std::nullopt; }
    // What read() gives is the stored value times this (1 unless the channel is shown in another
    // unit, as lambda is); a chart range of the stored channel is scaled alike.
    virtual double shownFactor(int) const { return 1.0; }

    // By formula name (exact), else by display name or formula name ignoring case; -1 if none.
    int indexOf(QStringView name) const;
    // The formula names of the numeric channels, in channel order.
    QStringList formulaNames() const;
    // The channel holding seconds ("LogTime"), which ddt() divides by; -1 when absent.
    int timeChannel() const;
    double value(int channel, qsizetype row) const;
};

// A source's formula names hashed once, for compiling many formulas against the same channels
// (a list of math channels): each look-up then costs the same however many channels there are,
// so that a list compiles in time linear in its length.
class ChannelLookup {
public:
    explicit ChannelLookup(const ChannelSource &source);
    // The first channel whose formula name is name, exactly; -1 when none.
    int channel(const QString &name) const { return m_first.value(name, -1); }
    // Whether a numeric channel has this formula name, so that a formula may use it.
    bool isFormulaName(const QString &name) const { return m_numeric.contains(name); }
    // The formula names of the numeric channels, in channel order.
    const QStringList &formulaNames() const { return m_names; }
    int timeChannel() const { return m_time; } // "LogTime", or -1

private:
    QHash<QString, int> m_first;
    QSet<QString> m_numeric;
    QStringList m_names;
    int m_time = -1;
};

// The fields of a LogTable, as channels in field order.
class LogColumns : public ChannelSource {
public:
    explicit LogColumns(const LogTable &table) : m_table(&table) {}
    qsizetype rowCount() const override;
    int channelCount() const override;
    QString formulaName(int channel) const override;
    QString displayName(int channel) const override;
    bool isNumeric(int channel) const override;
    void read(int channel, qsizetype first, qsizetype count, double *out) const override;

private:
    const LogTable *m_table;
};

// Reads a field of the table into doubles, NaN where null (or for a text field).
void readLogColumn(const LogTable &table, int field, qsizetype first, qsizetype count, double *out);

} // namespace tq
