// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/MathChannelTableModel.h"

#include <QColor>
#include <QFont>

namespace tq {

namespace {
using Field = MathChannelDraft::Field;
} // namespace

// Puts an editable list of channels behind Qt's table interface. Row changes reach the draft
// between the matching begin and end calls, and draftChanged follows once the model is consistent
// again, so a listener can read the draft straight away. The listener hands its verdict back
// through setFault, which signals only the cells and row numbers concerned and never emits
// draftChanged, so checking and marking cannot call each other in a loop.
void MathChannelTableModel::setChannels(const QList<MathChannel> &channels)
{
    beginResetModel();
    m_draft.setChannels(channels);
    endResetModel();
    emit draftChanged();
}

// Adds the channels at the end in the order given. An empty list must stop here, because the last
// row passed to beginInsertRows would come before the first. With 3 rows and 2 channels, the new
// rows are 3 to 4.
void MathChannelTableModel::appendChannels(const QList<MathChannel> &channels)
{
    if (channels.isEmpty())
        return;
    const int first = m_draft.rowCount();
    beginInsertRows({}, first, first + int(channels.size()) - 1);
    // The row count is read again on each turn, so each channel lands after the one before it.
    for (const MathChannel &c : channels)
        m_draft.insertRow(m_draft.rowCount(), MathChannelDraft::rowOf(c));
    endInsertRows();
    emit draftChanged();
}

// Translates a final position into the "insert before" position that Qt's moves use: row 1 to
// position 3 asks for 4, while row 3 to position 1 asks for 1. Equal positions are refused, as
// nothing would move.
bool MathChannelTableModel::moveRowTo(int from, int to)
{
    if (from < 0 || to < 0 || from >= rowCount() || to >= rowCount() || from == to)
        return false;
    // moveRows() names the row to go before, counted before the move.
    return moveRows({}, from, 1, {}, to > from ? to + 1 : to);
}

void MathChannelTableModel::setFault(const MathChannelDraft::Fault &fault)
{
    if (fault == m_fault)
        return;
    // The old fault is kept so that its cell can be repainted too. The new one has to be stored
    // before either signal goes out, because views answer by calling data() and headerData(),
    // which read m_fault.
    const MathChannelDraft::Fault old = m_fault;
    m_fault = fault;
    markFaultCell(old);
    markFaultCell(m_fault);
}

void MathChannelTableModel::markFaultCell(const MathChannelDraft::Fault &fault)
{
    // Rows may have gone since the fault was set, so a row past the end is skipped rather than
    // signalled with an invalid index.
    if (fault.ok() || fault.row >= rowCount())
        return;
    emit headerDataChanged(Qt::Vertical, fault.row, fault.row);
    const QModelIndex i = index(fault.row, fault.field);
    emit dataChanged(
        i, i,
        {Qt::BackgroundRole, Qt::ForegroundRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

int MathChannelTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_draft.rowCount();
}

int MathChannelTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : MathChannelDraft::FieldCount;
}

QVariant MathChannelTableModel::data(const QModelIndex &index, int role) const
{
    // Refuses invalid indexes, and also those out of range or belonging to another model, before
    // the column is cast to a field.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const auto field = Field(index.column());
    const bool atFault = !m_fault.ok() && m_fault.row == index.row() && m_fault.field == field;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit share the draft's text, so an editor opens on exactly what the cell
        // shows.
        return m_draft.cell(index.row(), field);
    case Qt::TextAlignmentRole:
        if (field == MathChannelDraft::Minimum || field == MathChannelDraft::Maximum)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole:
        return atFault ? QVariant(QColor(0xff, 0xd0, 0xd0)) : QVariant();
    case Qt::ForegroundRole:
        // Dark text on the light red, whatever the palette.
        return atFault ? QVariant(QColor(Qt::black)) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return atFault ? QVariant(m_fault.message) : QVariant();
    default:
        return {};
    }
}

bool MathChannelTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const auto field = Field(index.column());
    const QString text = value.toString();
    // Unchanged text counts as a success but emits nothing. The live editor commits on every
    // keystroke and may commit again on closing, and that last commit should not start another
    // check.
    if (m_draft.cell(index.row(), field) == text)
        return true;
    m_draft.setCell(index.row(), field, text);
    // The draft already holds the new text here, since whoever receives these signals reads it
    // back.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    emit draftChanged();
    return true;
}

Qt::ItemFlags MathChannelTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

QVariant MathChannelTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The row at fault is marked in its number too, where a selected cell hides its colour.
        const bool atFault = !m_fault.ok() && m_fault.row == section;
        if (atFault && role == Qt::ForegroundRole)
            return QColor(0xc0, 0x00, 0x00);
        if (atFault && (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole))
            return m_fault.message;
        if (atFault && role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        // For an unmarked row, or any other role, the base class supplies the usual row number,
        // counted from 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section < 0 || section >= MathChannelDraft::FieldCount)
        return {};
    if (role == Qt::DisplayRole) {
        // Both string arrays are indexed by the column number, which is also the Field value, so
        // their order and length must follow that enum. QT_TR_NOOP only marks the strings for
        // translation; tr() looks them up at run time, when the language is known.
        static const char *const titles[] = {QT_TR_NOOP("Name"), QT_TR_NOOP("Formula"),
                                             QT_TR_NOOP("Unit"), QT_TR_NOOP("Pattern"),
                                             QT_TR_NOOP("Min"),  QT_TR_NOOP("Max")};
        return tr(titles[section]);
    }
    if (role == Qt::ToolTipRole) {
        static const char *const tips[] = {
            QT_TR_NOOP("The channel's name; formulas write it with \"_\" for spaces"),
            QT_TR_NOOP("For example FR1 / 14.7, RPM[-1] or ddt(RPM)"),
            QT_TR_NOOP("Shown beside the name"),
            QT_TR_NOOP("Display pattern of the values, for example 0.000"),
            QT_TR_NOOP("Bottom of the chart band; empty: the data's"),
            QT_TR_NOOP("Top of the chart band; empty: the data's")};
        return tr(tips[section]);
    }
    return {};
}

bool MathChannelTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // A row equal to the row count is allowed and appends.
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    beginInsertRows({}, row, row + count - 1);
    // Every insertion uses the same position and pushes the earlier new rows down. The rows are
    // made by identical calls, so their order makes no difference.
    for (int i = 0; i < count; ++i)
        m_draft.insertRow(row);
    endInsertRows();
    emit draftChanged();
    return true;
}

bool MathChannelTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // The range may end exactly at the last row: with 3 rows, removing 2 from row 1 passes, since
    // 1 + 2 is not above 3.
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    m_draft.removeRows(row, count);
    // The marking belonged to the list as it was; the next check sets it again.
    m_fault = {};
    endRemoveRows();
    emit draftChanged();
    return true;
}

bool MathChannelTableModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                                     const QModelIndex &destinationParent, int destinationChild)
{
    // One row at a time is all the editor does.
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 ||
        sourceRow >= rowCount() || destinationChild < 0 || destinationChild > rowCount())
        return false;
    // Qt refuses a move that would leave the row where it is, that is, before itself or before its
    // next neighbour. Nothing has begun then, so endMoveRows must not be called.
    if (!beginMoveRows({}, sourceRow, sourceRow, {}, destinationChild))
        return false;
    // Back from "insert before" to a final position: taking the row out shifts later rows up by
    // one, so row 1 going before 4 ends at 3, while row 3 going before 1 ends at 1.
    const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
    (void)m_draft.moveRow(sourceRow, to);
    m_fault = {};
    endMoveRows();
    emit draftChanged();
    return true;
}

} // namespace tq
