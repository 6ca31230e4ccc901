// SPDX-License-Identifier: GPL-3.0-or-later
// The exchanges of the link: status query, memory reads and writes, logger download and erase.
#include "common/ScopeExit.h"
#include "link/LinkFrames.h"
#include "link/LinkLog.h"
#include "link/TarnComPort.h"

#include <algorithm>

namespace tq {

namespace {

// Tries of a status query read whose replies carried stray bytes (a silent try still counts
// against the caller's tries): the record layout must not rest on a guess.
constexpr int NoisyStatusTries = 5;

constexpr quint8 StartLogCommand = 0x41;
constexpr quint8 NextLogCommand = 0x42;
constexpr quint8 EraseLogCommand = 0x40;

const QString NoLogger = QStringLiteral("NO LOGGER");
const QString NoEcu = QStringLiteral("NO ECU");

QString byteList(const QByteArray &bytes)
{
    QString s;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        s += QStringLiteral("%1=%2 ").arg(i).arg(quint8(bytes[i]));
    return s;
}

} // namespace

int TTarnComPort::readCommand(const QString &memType)
{
    if (memType == u"ON8")
        return 0x00;
    if (memType == u"OFF8")
        return 0x10;
    if (memType == u"ON16")
        return 0x80;
    if (memType == u"OFF16")
        return 0x90;
    return -1;
}

int TTarnComPort::writeCommand(const QString &memType)
{
    const int read = readCommand(memType);
    return read < 0 ? -1 : read | 0x20;
}

// --- Status query ---------------------------------------------------------------------------

void TTarnComPort::GetStatusText(quint16 Tries, QString &Text)
{
    if (m_mode == omEcuManager)
        statusQueryEcuManager(Tries, Text);
    else
        statusQueryDatalogger(Tries, Text);
    qCDebug(lcLink) << "status:" << Text << "attached:" << m_unitAttached;
}

void TTarnComPort::statusQueryDatalogger(quint16 tries, QString &text)
{
    text.clear();
    m_statusFailedByNoise = false;
    // Learned into a copy: a query that fails leaves the layout the downloads use as it was.
    std::array<quint8, LogDataSlots> present{};
    int byteCount = 0;
    bool failed = false;
    if (!m_port->isOpen()) {
        SetUnitAttached(false);
        text = NoLogger;
        return;
    }
    SetUnitAttached(true); // lets the reads below through

    // The value variable is shared: each request carries the previous read's result.
    quint16 value = 0;
    const auto readEnable = [&](int channel) {
        bool noiseOnly = false;
        if (!readMemory(quint16(channelEnableLocation(channel)), tries, NoisyStatusTries,
                        QStringLiteral("ON8"), value, &noiseOnly)) {
            m_statusFailedByNoise = m_statusFailedByNoise || noiseOnly;
            return false;
        }
        present[std::size_t(channel)] = quint8(value & 0xFF);
        // Any value but 1 is a channel the ECU says is not logged. It is about what the ECU
        // answered: an enable that got no clean answer fails the query instead, because
        // taking it for "absent" would decode every record against a layout the logger does
        // not use.
        if (value == 1)
            byteCount += logChannelBytes(channel);
        return true;
    };
    if (!readEnable(0))
        failed = true;
    if (!readEnable(1))
        failed = true;
    for (int channel = 2; channel < LogChannelCount && !failed; ++channel)
        failed = !readEnable(channel);

    if (failed) {
        SetUnitAttached(false);
        text = NoLogger;
        return;
    }
    m_statusFailedByNoise = false;
    m_channelPresent = present;
    if (byteCount > 0)
        SetLogRecordSize(byteCount);
}

void TTarnComPort::statusQueryEcuManager(quint16 tries, QString &text)
{
    text.clear();
    bool failed = false;
    if (!m_port->isOpen()) {
        failed = true;
    } else {
        StopGauges();
        SetUnitAttached(true);
        text = QStringLiteral("ECU: ");
        quint16 value = 0;
        if (ReadFromECU(quint16(loc::Identification), tries, QStringLiteral("ON8"), value)) {
            m_unitType = value;
            text += QString::number(value) + u'.';
            for (int i = 1; i < loc::IdentificationParts; ++i) {
                value = 0;
                if (!ReadFromECU(quint16(loc::Identification + i), tries, QStringLiteral("ON8"),
                                 value)) {
                    failed = true;
                    continue;
                }
                if (i == 1)
                    m_features = value;
                text += QString::number(value);
                if (i < loc::IdentificationParts - 1)
                    text += u'.';
            }
        } else {
            failed = true;
        }
    }
    if (failed) {
        text = NoEcu;
        SetUnitAttached(false);
    } else {
        SetUnitAttached(true);
    }
}

// --- Memory access --------------------------------------------------------------------------

bool TTarnComPort::ReadFromECU(quint16 Location, quint16 Tries, const QString &MemType,
                               quint16 &Value)
{
    return readMemory(Location, Tries, Tries, MemType, Value, nullptr);
}

bool TTarnComPort::readMemory(quint16 Location, quint16 Tries, int noisyTries,
                              const QString &MemType, quint16 &Value, bool *noiseOnly)
{
    bool result = false;
    int attempt = 0;
    int unanswered = 0; // tries that received no byte at all
    if (noiseOnly)
        *noiseOnly = false;
    if (!m_unitAttached || m_bussy)
        return false;

    quietLink();
    ReplyPacket->enable();
    LogPacket1->disable();
    m_bussy = true;
    const ScopeExit done([&] {
        m_bussy = false;
        ReplyTimer->stop();
        ReplyPacket->disable();
        if (result)
            ScheduleGaugeRestart();
    });

    const int command = readCommand(MemType);
    if (command < 0)
        throw ELinkError(invalidCommandText().toStdString());

    // A try that got no answer counts against Tries, so that asking a line without a unit
    // takes no longer; a try that got stray bytes is tried again up to noisyTries in all.
    const int mostTries = std::max<int>(Tries, noisyTries);
    while (unanswered < Tries && attempt < mostTries) {
        ++attempt;
        clearFlags();
        const bool sent = sendRequest(frames::memoryRequest(quint8(command), Location, Value),
                                      [this](qint64 sentNs) {
                                          beginExchange(Exchange::Memory, 2, sentNs);
                                          // It may have disabled itself after a time-out.
                                          ReplyPacket->enable();
                                          zeroRxStart();
                                      });
        if (!sent) {
            qCDebug(lcLink) << "read of" << Location << "not sent: port not open";
            break;
        }
        if (!ReplyTimer->isActive())
            ReplyTimer->start(TimerIntervalMs);
        waitForPacket(WaitFor::PacketOrReplyTimer, nullptr);
        if (m_packetReceived) {
            // Stray bytes after the reply would only show after it: let them arrive. A read
            // that received more than its reply cannot tell which two bytes were the reply,
            // and reading again is harmless.
            waitQuiet();
            if (exchangeNoisy()) {
                noteOnPort(QStringLiteral("Noisy read of %1: %2 bytes for a 2-byte reply")
                               .arg(Location)
                               .arg(m_ledger.exchangeBytes()));
            } else {
                Value = frames::replyValue(m_rxBuffer[0], m_rxBuffer[1]);
                result = true;
            }
        }
        addTestLine(QStringLiteral("Read: %1=%2 %3").arg(Location).arg(Value).arg(attempt));
        ReplyTimer->stop();
        if (result)
            break;
        if (m_ledger.exchangeBytes() == 0)
            ++unanswered;
    }
    closeExchange();
    if (!result)
        qCDebug(lcLink) << "read of" << Location << "failed after" << attempt << "attempts";
    if (noiseOnly)
        *noiseOnly = !result && attempt > 0 && unanswered == 0;

    if (OnAfterReadFromECU)
        OnAfterReadFromECU(this, qint32(Value), result);
    return result;
}

bool TTarnComPort::WriteToECU(quint16 Location, quint16 Tries, const QString &MemType,
                              quint16 Value)
{
    bool result = false;
    int attempt = 0;
    if (!m_unitAttached || m_bussy)
        return false;

    if (m_writeStatus)
        m_writeStatus->SetLit(true);
    quietLink();
    m_bussy = true;
    const quint16 requested = Value;
    const ScopeExit done([&] {
        if (m_writeStatus)
            m_writeStatus->SetLit(false);
        ReplyTimer->stop();
        ReplyPacket->disable();
        if (m_mode == omEcuManager)
            ScheduleGaugeRestart();
        m_bussy = false;
    });

    const int command = writeCommand(MemType);
    if (command < 0)
        throw ELinkError(invalidCommandText().toStdString());

    LogPacket1->disable();
    while (attempt < Tries) {
        ReplyPacket->enable();
        ++attempt;
        clearFlags();
        const bool sent = sendRequest(frames::memoryRequest(quint8(command), Location, Value),
                                      [this](qint64 sentNs) {
                                          beginExchange(Exchange::Memory, 2, sentNs);
                                      });
        if (!sent) {
            qCDebug(lcLink) << "write of" << Location << "not sent: port not open";
            break;
        }
        addTestLine(QStringLiteral("Write: %1=%2 %3").arg(Location).arg(Value).arg(attempt));
        if (!ReplyTimer->isActive())
            ReplyTimer->start(TimerIntervalMs);
        waitForPacket(WaitFor::PacketOrReplyTimer, nullptr);
        if (m_packetReceived) {
            // The echo is the check: a noisy exchange whose echo matches wrote the value.
            Value = frames::replyValue(m_rxBuffer[0], m_rxBuffer[1]);
            if (Value == requested)
                result = true;
            else if (exchangeNoisy())
                noteOnPort(QStringLiteral("Noisy write of %1: echo %2, %3 bytes")
                               .arg(Location)
                               .arg(Value)
                               .arg(m_ledger.exchangeBytes()));
        }
        ReplyTimer->stop();
        if (result)
            break;
        Value = requested;
    }
    closeExchange();
    if (!result)
        qCDebug(lcLink) << "write of" << requested << "to" << Location << "failed after" << attempt
                        << "attempts";

    if (OnAfterWriteToECU)
        OnAfterWriteToECU(this, qint32(requested), result);
    m_ecuUpdated = true;
    return result;
}

// --- Logger download ------------------------------------------------------------------------

bool TTarnComPort::StartLogRead()
{
    if (!m_unitAttached || m_bussy)
        return false;
    m_logFinished = false;
    m_recordEmpty = false;
    m_bussy = true;
    const ScopeExit done([this] {
        LogPacket1->disable();
        m_bussy = false;
    });

    quietLink();
    LogPacket1->enable();
    clearFlags();
    const bool sent = sendRequest(frames::logRequest(StartLogCommand), [this](qint64 sentNs) {
        m_ledger.beginLogRead();
        beginExchange(Exchange::Record, m_logRecordSize, sentNs);
        LogPacket1->enable(); // a stray packet handed on by the flush may have completed it
        zeroRxStart();
    });
    if (!sent)
        return false;
    waitForPacket(WaitFor::Packet, LogPacket1);
    return m_packetReceived;
}

void TTarnComPort::quietAfterNoisyRecord()
{
    if (m_ledger.wantsQuietBeforeNextRecord())
        waitQuiet();
}

bool TTarnComPort::ReadNextLogRecord()
{
    if (!m_unitAttached || m_bussy)
        return false;
    m_bussy = true;
    const ScopeExit done([this] {
        LogPacket1->disable();
        m_bussy = false;
    });
    quietAfterNoisyRecord();
    LogPacket1->enable();
    LogPacket2->disable();
    clearFlags();

    const bool sent = sendRequest(frames::logRequest(NextLogCommand), [this](qint64 sentNs) {
        beginExchange(Exchange::Record, m_logRecordSize, sentNs);
        LogPacket1->enable();
        zeroRxStart();
    });
    if (!sent)
        return false;
    waitForPacket(WaitFor::Packet, LogPacket1);
    return m_packetReceived;
}

qint32 TTarnComPort::GetChannelValue(qint32 Channel) const
{
    if (Channel < 0 || Channel >= LogDataSlots || m_channelPresent[std::size_t(Channel)] != 1)
        return -1;
    return m_logData[std::size_t(Channel)];
}

bool TTarnComPort::EraseLog()
{
    if (!m_unitAttached || m_bussy)
        return false;
    m_bussy = true;
    const ScopeExit done([this] {
        LogPacket2->disable();
        m_bussy = false;
    });
    ReplyPacket->disable();
    LogPacket1->disable();
    LogPacket2->enable();
    clearFlags();

    const bool sent = sendRequest(frames::logRequest(EraseLogCommand), [this](qint64 sentNs) {
        beginExchange(Exchange::Erase, 2, sentNs);
        zeroRxStart();
    });
    if (!sent)
        return false;
    waitForPacket(WaitFor::Packet, LogPacket2);
    closeExchange();
    const bool erased = m_packetReceived && !m_packetTimedOut;
    qCDebug(lcLink) << (erased ? "logger erased" : "no answer to the erase command");
    return erased;
}

void TTarnComPort::FinishLogRead()
{
    if (m_ledger.exchange() != Exchange::Record)
        return;
    // Stray bytes after the last record may be fewer than a raised read threshold.
    m_port->setReadThreshold(1);
    if (m_port->isOpen())
        waitQuiet();
    closeExchange();
}

void TTarnComPort::logRecordPacket(const QByteArray &bytes)
{
    if (!takeReply())
        return;
    copyToRx(bytes);
    if (m_testBox || lcLink().isDebugEnabled())
        addTestLine(QStringLiteral("Pk 1- ") + byteList(bytes));

    const int used = frames::decodeRecord(bytes, m_channelPresent, m_logData);
    const bool allFF = frames::recordBlank(bytes, used);
    if (m_recordEmpty)
        m_logFinished = allFF;
    m_recordEmpty = allFF;

    m_packetReceived = true;
    if (OnGotLogPacket1)
        OnGotLogPacket1(this, m_logData);
    wakeWaiter();
}

void TTarnComPort::erasePacket(const QByteArray &bytes)
{
    if (!takeReply())
        return;
    copyToRx(bytes);
    if (m_testBox || lcLink().isDebugEnabled())
        addTestLine(QStringLiteral("Log Pk 2- ") + byteList(bytes));
    m_logData[0] = bytes.size() > 0 ? quint8(bytes[0]) : 0;
    m_logData[1] = bytes.size() > 1 ? quint8(bytes[1]) : 0;
    m_packetReceived = true;
    if (OnGotLogPacket2)
        OnGotLogPacket2(this, m_logData);
    wakeWaiter();
}

} // namespace tq
