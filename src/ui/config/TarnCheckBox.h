// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/config/EcuBinding.h"

#include <QCheckBox>

#include <functional>

namespace tq {

// A check box whose state stands for a 0 or 1 in one ECU memory location. Every change of the
// state "clicks" the box, and a click writes the location - except during the box's own read,
// when the write sends nothing but still reports its (false) outcome.
class TTarnCheckBox : public QCheckBox, public TEcuBinding {
    Q_OBJECT
public:
    // Events, sender first.
    using TNotifyEvent = std::function<void(TTarnCheckBox *Sender)>;
    using TAfterWritetoECU = std::function<void(TTarnCheckBox *Sender, bool Successful)>;
    using TAfterReadFromECU = std::function<void(TTarnCheckBox *Sender, qint32 ItemIndex)>;
    // Asked before a user's click or space bar changes the state; false leaves the state as it
    // is, so nothing is written.
    using TConfirmChange = std::function<bool(TTarnCheckBox *Sender, bool NewChecked)>;

    explicit TTarnCheckBox(QWidget *parent = nullptr);
    explicit TTarnCheckBox(const QString &text, QWidget *parent = nullptr);

    TNotifyEvent OnClick;
    TNotifyEvent OnBeforeWritetoECU;
    TAfterWritetoECU OnAfterWritetoECU;
    TAfterReadFromECU OnAfterReadFromECU;
    TConfirmChange OnConfirmChange;

    // Reads the location: checked when the value is not 0; button-face colour on success, red
    // (state kept) when the unit did not answer.
    bool ReadValueFromECU();
    // Writes 1 when checked, else 0.
    bool WriteValueToECU();

    bool Reading() const { return m_reading; }

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void construct();
    void Click();
    void writeGesture();

    bool m_reading = false;
};

} // namespace tq
