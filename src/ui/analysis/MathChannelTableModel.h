// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/MathChannelDraft.h"

#include <QAbstractTableModel>

namespace tq {

// The math channels being edited, for a QTableView: one row per channel, the columns Name,
// Formula, Unit, Pattern, Min and Max, each cell editable in place. The cell at fault (set by
// whoever checks the draft) is shown red, with the message as its tooltip and description.
class MathChannelTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    const MathChannelDraft &draft() const { return m_draft; }
    void setChannels(const QList<MathChannel> &channels);
    void appendChannels(const QList<MathChannel> &channels);
    // Moves one row to position `to` (as QList::move); false when either is out of range.
    bool moveRowTo(int from, int to);

    const MathChannelDraft::Fault &fault() const { return m_fault; }
    void setFault(const MathChannelDraft::Fault &fault);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;

signals:
    // The cells or rows changed (not the fault's marking): the draft needs checking again.
    void draftChanged();

private:
    void markFaultCell(const MathChannelDraft::Fault &fault);

    MathChannelDraft m_draft;
    MathChannelDraft::Fault m_fault;
};

} // namespace tq
