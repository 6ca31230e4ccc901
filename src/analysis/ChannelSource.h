// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
