// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/MathChannelList.h"

#include <QList>
#include <QString>

#include <array>

namespace tq {

class MathChannels;

// A math channel list while it is edited as a table: one row per channel, each cell the text the
// user typed, so that a cell can be wrong (a min that is not a number) without losing what was
// typed. check() turns the rows into a list and says which cell is at fault.
class MathChannelDraft {
public:
    enum Field { Name, Formula, Unit, Pattern, Minimum, Maximum, FieldCount };
    using Row = std::array<QString, FieldCount>;

    // Where a draft is wrong: the row and cell, and the message; row -1 when nothing is.
    struct Fault {
        int row = -1;
        Field field = Name;
        QString message;
        bool ok() const { return row < 0; }
        bool operator==(const Fault &) const = default;
    };

    MathChannelDraft() = default;
    explicit MathChannelDraft(const QList<MathChannel> &channels) { setChannels(channels); }

    // Min and max are written in their shortest exact form with a full stop; empty for none.
    static Row rowOf(const MathChannel &channel);

    void setChannels(const QList<MathChannel> &channels);
    int rowCount() const { return int(m_rows.size()); }
    const Row &row(int r) const { return m_rows[r]; }
    QString cell(int r, Field f) const { return m_rows[r][f]; }
    void setCell(int r, Field f, const QString &text) { m_rows[r][f] = text; }
    void insertRow(int at, const Row &row = {}) { m_rows.insert(at, row); }
    void removeRows(int first, int count) { m_rows.remove(first, count); }
    // Moves row `from` to position `to` (as QList::move); false when either is out of range.
    bool moveRow(int from, int to);

    // The starter channels whose formula names the draft does not use yet, in starter order:
    // adding them all twice adds each once.
    QList<MathChannel> missingStarters() const;

    // The list the rows give, in row order, when every cell reads: a name, numbers (or nothing)
    // for min and max with min below max. Formulas are not checked here (see check()).
    [[nodiscard]] bool toChannels(QList<MathChannel> *out, Fault *fault) const;
    // toChannels(), then the list against the log's fields and the other channels (names,
    // formulas, cycles; MathChannels::validate).
    [[nodiscard]] bool check(const MathChannels &log, QList<MathChannel> *out, Fault *fault) const;

private:
    Fault read(QList<MathChannel> *out) const;

    QList<Row> m_rows;
};

} // namespace tq
