// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/TarnComPort.h"

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace tq {

class Prompts;

// The colours an ECU-bound control shows by outcome.
enum TControlColor { clWindow, clBtnFace, clRed };

// What both ECU-bound controls carry: the memory location they stand for, the link they use and
// the colour they show. The memory table, record type and field index are carried only.
class TEcuBinding {
public:
    static constexpr quint16 Tries = 4;

    quint16 ECU_MemLocation() const { return m_memLocation; }
    void SetECU_MemLocation(quint16 v) { m_memLocation = v; }
    quint16 ECU_MemOffset() const { return m_memOffset; }
    void SetECU_MemOffset(quint16 v) { m_memOffset = v; }
    TTarnComPort *ECU_ComPort() const { return m_comPort; }
    void SetECU_ComPort(TTarnComPort *link) { m_comPort = link; }
    TECU_MemoryType ECU_MemType() const { return m_memType; }
    void SetECU_MemType(TECU_MemoryType v) { m_memType = v; }
    void *ECU_MemTable() const { return m_memTable; }
    void SetECU_MemTable(void *v) { m_memTable = v; }
    QString ECU_RecordType() const { return m_recordType; }
    void SetECU_RecordType(const QString &v) { m_recordType = v; }
    qint32 ECU_FieldIndex() const { return m_fieldIndex; }
    void SetECU_FieldIndex(qint32 v) { m_fieldIndex = v; }

    // Where an exception's message is shown; without prompts it is only logged.
    void SetPrompts(Prompts *prompts) { m_prompts = prompts; }

    TControlColor Color() const { return m_color; }

    // A write started by the user's gesture waits for the ECU's echo; the owner must not act on
    // what the ECU holds until it has ended.
    bool Writing() const { return m_writing; }
    // Raised when such a write has ended, after its own events.
    std::function<void()> OnWriteEnded;

    // The location used: ECU_MemLocation + ECU_MemOffset, wrapping at 16 bits.
    quint16 EffectiveLocation() const { return quint16(m_memLocation + m_memOffset); }

protected:
    explicit TEcuBinding(QWidget *self) : m_self(self) {}
    ~TEcuBinding() = default;

    QString memTypeText() const { return ECUMemTypeText(m_memType); }
    bool unitAttached() const { return m_comPort && m_comPort->UnitAttached(); }
    // The link's Bussy flag can only clear while events run, and waiting for it must not let
    // them run, so a busy link makes the operation give up at once: false, nothing changed,
    // no event.
    bool linkBusy() const { return m_comPort && m_comPort->Bussy(); }
    void stopGauges()
    {
        if (m_comPort)
            m_comPort->StopGauges();
    }
    void SetColor(TControlColor color);
    // Shows the message of an exception that ended a read or write.
    void showException(const std::exception &e) const;
    // Runs the write of a gesture with Writing() set, then raises OnWriteEnded.
    void runWriteGesture(const std::function<void()> &write);

private:
    QWidget *m_self;
    quint16 m_memLocation = 0;
    quint16 m_memOffset = 0;
    TTarnComPort *m_comPort = nullptr;
    TECU_MemoryType m_memType = mtOnboard8;
    void *m_memTable = nullptr;
    QString m_recordType;
    qint32 m_fieldIndex = 0;
    Prompts *m_prompts = nullptr;
    TControlColor m_color = clWindow;
    bool m_writing = false;
};

} // namespace tq
