// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/config/TarnCombo.h"

#include "common/ScopeExit.h"

#include <QKeyEvent>

namespace tq {

// Ties the list's selection to one ECU value, in both directions. A read turns the value into an
// item index, by position or by matching its text in the value list; a write turns the selection
// back into a number. Only Enter starts a write from the keyboard: it passes the owner's
// confirmation and before-write handler, then runs the write as a gesture. Window colour marks a
// successful transfer.
TTarnCombo::TTarnCombo(QWidget *parent) : QComboBox(parent), TEcuBinding(this) {}

QStringList TTarnCombo::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TTarnCombo::SetItems(const QStringList &items)
{
    // Qt selects the first item added to an empty combo box, so the final -1 is needed to leave
    // nothing selected. A caller that wants to keep the selection must save and restore it, as
    // cbrateChange does.
    clear();
    addItems(items);
    setCurrentIndex(-1);
}

void TTarnCombo::SetItemIndex(int index)
{
    if (index >= count())
        return;
    setCurrentIndex(index < 0 ? -1 : index);
}

QString TTarnCombo::Value() const
{
    const int i = currentIndex();
    if (i < 0)
        return {};
    return m_useValues ? m_values.value(i) : itemText(i);
}

bool TTarnCombo::ReadValueFromECU()
{
    TTarnComPort *link = ECU_ComPort();
    if (!link)
        return false;
    bool result = false;
    try {
        if (link->UnitAttached()) {
            if (linkBusy())
                return false;
            quint16 value = 0;
            result = link->ReadFromECU(EffectiveLocation(), Tries, memTypeText(), value);
            // Fallback for a failed read, and for a plain index at or beyond the count, which
            // SetItemIndex ignores. With UseValues, a value missing from the list clears the
            // selection instead: 12 against "2" to "10" gives -1.
            SetItemIndex(0);
            if (result) {
                if (m_useValues)
                    SetItemIndex(int(m_values.indexOf(QString::number(value))));
                else
                    SetItemIndex(value);
                SetColor(clWindow);
            } else {
                SetColor(clRed);
            }
        }
        if (currentIndex() < 0)
            setCurrentIndex(-1); // no selection shows no text
        // Also runs when no unit is attached, with the selection unchanged; a busy link returns
        // earlier without it.
        if (OnAfterReadFromECU)
            OnAfterReadFromECU(this, ItemIndex());
    } catch (const std::exception &e) {
        showException(e);
        return false;
    }
    return result;
}

bool TTarnCombo::WriteValueToECU()
{
    TTarnComPort *link = ECU_ComPort();
    if (!link)
        return false;
    try {
        // Without a selection there is no value: writing -1 would store 65535.
        if (!isEnabled() || !link->UnitAttached() || currentIndex() < 0)
            return false;
        if (linkBusy())
            return false;
        int value = currentIndex();
        if (m_useValues) {
            bool ok = false;
            value = Value().toInt(&ok);
            if (!ok)
                value = 0;
        }
        // The mask wraps negative sums: index 3 with offset -5 gives -2, sent as 65534.
        const auto word = quint16((value + m_valueOffset) & 0xFFFF);
        const bool result = link->WriteToECU(EffectiveLocation(), Tries, memTypeText(), word);
        if (result) {
            SetColor(clWindow);
            if (OnAfterWritetoECU)
                OnAfterWritetoECU(this);
        }
        return result;
    } catch (const std::exception &e) {
        showException(e);
        return false;
    }
}

void TTarnCombo::showPopup()
{
    QComboBox::showPopup();
    if (unitAttached())
        SetColor(clRed);
}

void TTarnCombo::enterPressed()
{
    if (currentIndex() < 0)
        return;
    // Asked before OnBeforeWritetoECU, so a refusal leaves no write marked as pending by the
    // owner.
    if (OnConfirmWrite && !OnConfirmWrite(this))
        return;
    try {
        if (OnBeforeWritetoECU)
            OnBeforeWritetoECU(this);
    } catch (const std::exception &e) {
        showException(e);
        return;
    }
    stopGauges();
    runWriteGesture([this] { (void)WriteValueToECU(); });
}

void TTarnCombo::keyPressEvent(QKeyEvent *event)
{
    // A key that arrives while a write of ours waits for its reply is swallowed.
    if (m_handlingKey) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        m_handlingKey = true;
        // Clears the flag on leaving the block, even by an exception; otherwise later keys would
        // stay swallowed.
        const ScopeExit done([this] { m_handlingKey = false; });
        enterPressed();
        // Enter belongs to the list: it must not reach the dialog's default button.
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace tq
