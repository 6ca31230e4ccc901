// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/config/EcuBinding.h"

#include <QComboBox>
#include <QStringList>

#include <functional>

namespace tq {

// A drop-down list whose selected item stands for the value of one ECU memory location. The
// owner reads it (ReadValueFromECU); the user writes it by pressing Enter on a selected item.
// Choosing an item only changes what is shown, and opening the list with a unit attached turns
// the list red: the value shown is not yet written.
class TTarnCombo : public QComboBox, public TEcuBinding {
    Q_OBJECT
public:
    // Events, sender first.
    using TBeforeWritetoECU = std::function<void(TTarnCombo *Sender)>;
    using TAfterWritetoECU = std::function<void(TTarnCombo *Sender)>;
    using TAfterReadFromECU = std::function<void(TTarnCombo *Sender, qint32 ItemIndex)>;
    // Asked before an Enter writes; false writes nothing and raises nothing (the owner may
    // restore the list).
    using TConfirmWrite = std::function<bool(TTarnCombo *Sender)>;

    explicit TTarnCombo(QWidget *parent = nullptr);

    // The texts shown, and the value texts parallel to them.
    QStringList Items() const;
    void SetItems(const QStringList &items);
    QStringList Values() const { return m_values; }
    void SetValues(const QStringList &values) { m_values = values; }
    // When true, item i stands for Values()[i]; otherwise for the index i.
    bool UseValues() const { return m_useValues; }
    void SetUseValues(bool v) { m_useValues = v; }
    // The selected item, -1 for none. An index at or beyond the count is ignored; -1 (or below)
    // clears the selection and the text shown.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    // The selected item's value text (with UseValues) or its shown text; empty without a
    // selection.
    QString Value() const;

    qint32 ECU_ValueOffset() const { return m_valueOffset; }
    void SetECU_ValueOffset(qint32 v) { m_valueOffset = v; }

    TBeforeWritetoECU OnBeforeWritetoECU;
    TAfterWritetoECU OnAfterWritetoECU;
    TAfterReadFromECU OnAfterReadFromECU;
    TConfirmWrite OnConfirmWrite;

    // Reads the location and selects its item: window colour on success, red (first item)
    // when the unit did not answer.
    bool ReadValueFromECU();
    // Writes the selected item's value (plus ECU_ValueOffset, low 16 bits).
    bool WriteValueToECU();

    bool HandlingKey() const { return m_handlingKey; }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void enterPressed();

    QStringList m_values;
    bool m_useValues = false;
    qint32 m_valueOffset = 0;
    bool m_handlingKey = false;
};

} // namespace tq
