// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/config/TarnCheckBox.h"

#include "common/ScopeExit.h"

#include <QKeyEvent>

namespace tq {

// Ties a check box to one ECU location: a read sets the box from the unit, and a change of state
// is written back. A toggle leads to Click(), which raises OnClick and then has writeGesture()
// stop the gauges, raise OnBeforeWritetoECU and run WriteValueToECU(). A read that changes the box
// sets off the same chain, so m_reading must be set around it.
TTarnCheckBox::TTarnCheckBox(QWidget *parent) : QCheckBox(parent), TEcuBinding(this)
{
    construct();
}

TTarnCheckBox::TTarnCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), TEcuBinding(this)
{
    construct();
}

void TTarnCheckBox::construct()
{
    SetColor(clBtnFace);
    // Every change of state clicks the box, whoever made it.
    connect(this, &QCheckBox::toggled, this, &TTarnCheckBox::Click);
}

bool TTarnCheckBox::ReadValueFromECU()
{
    bool result = false;
    quint16 value = 0;
    // setChecked() below can emit toggled and so reach WriteValueToECU() within this read; the
    // flag keeps the value from being sent straight back.
    m_reading = true;
    const ScopeExit done([this] { m_reading = false; });
    try {
        if (unitAttached()) {
            if (linkBusy())
                return false;
            quint16 read = 0;
            result = ECU_ComPort()->ReadFromECU(EffectiveLocation(), Tries, memTypeText(), read);
            if (result) {
                value = read;
                setChecked(value != 0);
                SetColor(clBtnFace);
            } else {
                SetColor(clRed);
            }
        }
        // Also raised with no unit attached or after a failed read, with value 0 and the box left
        // as it was.
        if (OnAfterReadFromECU)
            OnAfterReadFromECU(this, value);
    } catch (const std::exception &e) {
        showException(e);
        return false;
    }
    return result;
}

bool TTarnCheckBox::WriteValueToECU()
{
    try {
        bool result = false;
        // When one of these conditions fails nothing is sent, but OnAfterWritetoECU is still
        // raised, with false.
        if (isEnabled() && !m_reading && checkState() != Qt::PartiallyChecked && unitAttached()) {
            if (linkBusy())
                return false;
            result = ECU_ComPort()->WriteToECU(EffectiveLocation(), Tries, memTypeText(),
                                               isChecked() ? 1 : 0);
        }
        if (OnAfterWritetoECU)
            OnAfterWritetoECU(this, result);
        return result;
    } catch (const std::exception &e) {
        showException(e);
        return false;
    }
}

void TTarnCheckBox::writeGesture()
{
    try {
        stopGauges();
        if (OnBeforeWritetoECU)
            OnBeforeWritetoECU(this);
    } catch (const std::exception &e) {
        showException(e);
        // An exception from the handler cancels the write, and OnWriteEnded is not raised.
        return;
    }
    runWriteGesture([this] { (void)WriteValueToECU(); });
}

void TTarnCheckBox::Click()
{
    try {
        if (OnClick)
            OnClick(this);
    } catch (const std::exception &e) {
        showException(e);
        return;
    }
    writeGesture();
}

// The handler gets the state the box would take. A refusal leaves the box unchanged, so toggled is
// not emitted and Click() does not run.
void TTarnCheckBox::nextCheckState()
{
    // Only the user's gestures come here (a program sets the state directly).
    if (OnConfirmChange && !OnConfirmChange(this, !isChecked()))
        return;
    QCheckBox::nextCheckState();
}

// Space on a checked box sends 1 at key-down, then 0 when the release unchecks it. Auto-repeat is
// left out so that holding the key writes once.
void TTarnCheckBox::keyPressEvent(QKeyEvent *event)
{
    QCheckBox::keyPressEvent(event);
    // The state as it is at key-down is written; the toggle at key-up writes the new one.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        writeGesture();
}

} // namespace tq
