// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/EcuMemoryMap.h"
#include "link/ExchangeLedger.h"
#include "link/LinkClock.h"
#include "link/LinkFrames.h"
#include "link/PacketMatcher.h"
#include "link/SerialPortLayer.h"
#include "link/StatusLight.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

class QEventLoop;

namespace tq {

enum TOperationMode { omDatalogger = 0, omEcuManager = 1 };
// A fixed underlying type: a value outside the four (a bad setting) is then defined, and refused.
enum TECU_MemoryType : int { mtOnboard8 = 0, mtOffboard8 = 1, mtOnboard16 = 2, mtOffboard16 = 3 };

// The memory-type text the link takes for a memory type: "ON8", "OFF8", "ON16", "OFF16".
QString ECUMemTypeText(TECU_MemoryType type);

// The one exception the link raises: a memory-type text it does not know.
class ELinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The link to the ECU: owns the serial port, the four packet matchers and the two timers, and
// carries the status query, single-location memory reads and writes and the logger download.
//
// Every exchange blocks its caller in a nested event loop until the reply, the matcher's
// time-out or the reply timer ends it; events keep being handled meanwhile, and a request
// started from one of them is refused because the link is Bussy.
class TTarnComPort : public QObject {
    Q_OBJECT
public:
    static constexpr int LogDataSlots = 128;
    static constexpr int GaugeWords = 11;
    static constexpr int RxBufferSize = 256;
    static constexpr int TimerIntervalMs = 1000;

    // Events: single subscriber, sender first.
    using TReadEvent =
        std::function<void(TTarnComPort *Sender, qint32 ReadValue, bool SuccessfullRead)>;
    using TWriteEvent =
        std::function<void(TTarnComPort *Sender, qint32 WriteValue, bool SuccessfullWrite)>;
    using TNotifyEvent = std::function<void(TTarnComPort *Sender)>;
    using TWordsEvent = std::function<void(TTarnComPort *Sender, std::span<const quint16> Data)>;

    TReadEvent OnAfterReadFromECU;
    TWriteEvent OnAfterWriteToECU;
    TNotifyEvent OnLostConnection;
    TWordsEvent OnGotDataPacket1; // the 11 gauge words
    TWordsEvent OnGotLogPacket1;  // the 128 log slots, after a record
    TWordsEvent OnGotLogPacket2;  // the 128 log slots, after the erase reply

    // On the system's serial port layer.
    explicit TTarnComPort(QObject *parent = nullptr);
    // On a given port layer (a fake in tests); the link owns it.
    explicit TTarnComPort(std::unique_ptr<SerialPortLayer> port, QObject *parent = nullptr);
    // And on a given clock, for its time-outs and the times of its bytes; it must outlive the
    // link.
    TTarnComPort(std::unique_ptr<SerialPortLayer> port, LinkClock &clock,
                 QObject *parent = nullptr);
    ~TTarnComPort() override;

    // Published properties.
    QStringList *TestBox() const { return m_testBox; }
    void SetTestBox(QStringList *box) { m_testBox = box; }
    quint16 Setup_2_Offset() const { return m_setup2Offset; }
    void SetSetup_2_Offset(quint16 v) { m_setup2Offset = v; }
    bool SetupTwo() const { return m_setupTwo; }
    void SetSetupTwo(bool v) { m_setupTwo = v; }
    bool Bussy() const { return m_bussy; }
    qint32 UnitType() const { return m_unitType; }
    qint32 Features() const { return m_features; }
    qint32 ECUMode() const { return m_ecuMode; }
    void SetECUMode(qint32 v) { m_ecuMode = v; }
    bool ECUUpdated() const { return m_ecuUpdated; }
    void SetECUUpdated(bool v) { m_ecuUpdated = v; }
    qint32 BaudRate() const { return m_baudRate; }
    void SetBaudRate(qint32 baud);
    // Whether the serial port is open.
    bool ComPortOpen() const;
    // Opens or closes the port; false when the port could not be opened (see
    // SerialPort()->errorString()). Closing first clears UnitAttached.
    [[nodiscard]] bool SetComPortOpen(bool open);
    qint32 ComPortNum() const { return m_comPortNum; }
    // An open port is reopened on the new number; false when that failed.
    [[nodiscard]] bool SetComPortNum(qint32 num);
    bool UnitAttached() const { return m_unitAttached; }
    void SetUnitAttached(bool attached);
    bool GaugesActive() const { return m_gaugesActive; }
    void SetGaugesActive(bool v) { m_gaugesActive = v; }
    StatusLight *ReadStatus() const { return m_readStatus; }
    void SetReadStatus(StatusLight *light);
    StatusLight *WriteStatus() const { return m_writeStatus; }
    void SetWriteStatus(StatusLight *light) { m_writeStatus = light; }
    TOperationMode OperdationMode() const { return m_mode; }
    void SetOperdationMode(TOperationMode mode);

    // The serial port, opened by the owner.
    SerialPortLayer *SerialPort() const { return m_port.get(); }

    // Quiets the link before a command: stops the matchers, the gauge stream and a pending
    // restart, and flushes the port. Does nothing while a request is in progress.
    void StopGauges();

    // Status query of the current mode (see the .cpp). Text is empty (data logger) or
    // "ECU: a.b.c.d" when a unit answered, "NO LOGGER" or "NO ECU" when none did.
    void GetStatusText(quint16 Tries, QString &Text);
    // The last data-logger status query failed on a read whose every try got stray bytes:
    // something answers, but the line is too noisy to learn the layout.
    bool StatusFailedByNoise() const { return m_statusFailedByNoise; }

    // Memory access. MemType is "ON8", "OFF8", "ON16" or "OFF16" (letter case matters; any
    // other text throws ELinkError "Invalid Command issued to ECU"). Refused (false, nothing
    // sent) without a unit or while Bussy.
    [[nodiscard]] bool ReadFromECU(quint16 Location, quint16 Tries, const QString &MemType,
                                   quint16 &Value);
    [[nodiscard]] bool WriteToECU(quint16 Location, quint16 Tries, const QString &MemType,
                                  quint16 Value);

    // Logger download. Both return true when a record arrived (it is then the current record);
    // false when refused or when the logger did not answer in time (the previous record stays
    // current).
    [[nodiscard]] bool StartLogRead();
    [[nodiscard]] bool ReadNextLogRecord();
    // Ends the noise count of the last record exchange (a short quiet time for stray bytes
    // still on the line). Call after the last record of a log read; called in the middle of
    // one, it completes the count so far and the next request goes on as usual.
    void FinishLogRead();
    // Record exchanges of the current log read that received more bytes than a record, or
    // bytes sooner than the line could carry them (1 is the start command's record), in
    // order. A record's stray bytes may still come during the next exchange, so the list is
    // complete after FinishLogRead.
    const std::vector<int> &NoisyLogRecords() const { return m_ledger.noisyRecords(); }
    // Bytes received by the record exchanges of the current log read, stray bytes and
    // leftovers included; complete for the records so far after FinishLogRead.
    qint64 LogReadBytes() const { return m_ledger.logReadBytes(); }
    bool LogReadFinished() const { return m_logFinished; }
    bool LogRecordEmpty() const { return m_recordEmpty; }
    // The current record's value of a channel; -1 when the channel is not in the record.
    qint32 GetChannelValue(qint32 Channel) const;
    [[nodiscard]] bool EraseLog();

    // Kept here for every user of this link: the settings (location -> value) that the
    // logger's records were recorded under, when a change of the channels or the rate could
    // be neither erased nor undone; none when the records match what the ECU holds.
    const std::optional<std::map<int, int>> &StaleRecordsLayout() const
    {
        return m_staleRecordsLayout;
    }
    void SetStaleRecordsLayout(std::optional<std::map<int, int>> layout)
    {
        m_staleRecordsLayout = std::move(layout);
    }

    // Learned layout and last data, for callers that show them.
    qint32 LogRecordSize() const { return m_logRecordSize; }
    quint8 ChannelPresent(int channel) const;
    std::span<const quint16> GaugeData() const { return m_gaugeData; }
    std::span<const quint16> LogData() const { return m_logData; }
    QByteArray RxBuffer() const;
    // Exchanges that received more bytes than their reply, and packets that completed with no
    // request waiting for them (both discarded), since the link was created.
    qint64 NoisyExchanges() const { return m_ledger.noisyExchanges(); }
    qint64 StrayPackets() const { return m_ledger.strayPackets(); }

    static QString invalidCommandText() { return QStringLiteral("Invalid Command issued to ECU"); }

private:
    enum class WaitFor { Packet, PacketOrReplyTimer };

    void construct();
    void ScheduleGaugeRestart();
    void gaugeRestartTimerFired();
    void SetLogRecordSize(qint32 size);
    void quietLink();
    void stopStreamIfRunning();
    bool flushBoth(bool outputFirst);
    // Sends a request: the port flushes both ways, handing on what had come (bytes of the
    // exchange before), and writes it. begun runs as the request goes out, after those bytes
    // and before any of its reply: it begins the exchange (at sentNs) and readies what awaits
    // the reply. A wait for the reply ends no sooner. False when the port is not open; begun
    // has run then as well.
    using Begun = std::function<void(qint64 sentNs)>;
    [[nodiscard]] bool sendRequest(const frames::Request &request, Begun begun);
    void zeroRxStart();
    void clearFlags();
    void waitForPacket(WaitFor what, const PacketMatcher *awaited);
    // Lets bytes still on their way arrive: returns once the line has been quiet for a few
    // byte times, or after a reply time-out.
    void waitQuiet();
    // Waits ms in a nested event loop, refusing requests meanwhile.
    void pause(int ms);
    // Before the next record request on a paced line, after a noisy record: see the ledger.
    void quietAfterNoisyRecord();
    static constexpr int ReplyTimeoutMs = 660;
    using Exchange = ExchangeLedger::Kind;
    // The ledger is told of each request as it goes out and of each exchange as it ends; the
    // lines it has for the port's log are passed on at once.
    void beginExchange(Exchange kind, int replyBytes, qint64 sentNs);
    void closeExchange();
    void requestSent();
    void passOnLedgerNotes();
    bool exchangeNoisy() const { return m_ledger.exchangeNoisy(); }
    void bytesArrived(const QByteArray &bytes);
    // Takes a packet for the waiting request; false (the packet is stray) when none waits.
    bool takeReply();
    void noteOnPort(const QString &text);
    bool waitDone() const;
    void wakeWaiter();
    void portClosed();
    void rearmDeadlineTimer();
    void addTestLine(const QString &line);
    void copyToRx(const QByteArray &bytes);
    static int readCommand(const QString &memType);
    static int writeCommand(const QString &memType);

    // ReadFromECU with more tries for replies that carried stray bytes: at most Tries tries
    // without any answer, at most max(Tries, noisyTries) in all. noiseOnly (optional) is set
    // when the read failed and every try received bytes.
    [[nodiscard]] bool readMemory(quint16 Location, quint16 Tries, int noisyTries,
                                  const QString &MemType, quint16 &Value, bool *noiseOnly);
    void statusQueryDatalogger(quint16 tries, QString &text);
    void statusQueryEcuManager(quint16 tries, QString &text);

    // Packet handlers.
    void gaugePacket(const QByteArray &bytes);
    void gaugeTimedOut();
    void replyPacket(const QByteArray &bytes);
    void logRecordPacket(const QByteArray &bytes);
    void erasePacket(const QByteArray &bytes);
    void matcherTimedOut();

    std::unique_ptr<SerialPortLayer> m_port;
    LinkClock &m_clock;
    PacketMatcherGroup m_matchers;
    std::unique_ptr<LinkTimer> m_deadlineTimer;
    qint64 m_armedDeadline = 0; // the matchers' deadline m_deadlineTimer was last set for
    PacketMatcher *DataPacket1 = nullptr;
    PacketMatcher *ReplyPacket = nullptr;
    PacketMatcher *LogPacket1 = nullptr;
    PacketMatcher *LogPacket2 = nullptr;
    std::unique_ptr<LinkTimer> ReplyTimer;
    std::unique_ptr<LinkTimer> GaugeRestartTimer;

    QStringList *m_testBox = nullptr;
    quint16 m_setup2Offset = 0;
    bool m_setupTwo = false;
    bool m_bussy = false;
    qint32 m_unitType = 0;
    qint32 m_features = 0;
    qint32 m_ecuMode = 0;
    bool m_ecuUpdated = false;
    qint32 m_baudRate = 19200;
    qint32 m_comPortNum = 0;
    bool m_unitAttached = false;
    bool m_gaugesActive = true;
    StatusLight *m_readStatus = nullptr;
    StatusLight *m_writeStatus = nullptr;
    TOperationMode m_mode = omDatalogger;

    std::array<quint8, RxBufferSize> m_rxBuffer{};
    int m_rxLength = 0;
    std::array<quint16, GaugeWords> m_gaugeData{};
    std::array<quint16, LogDataSlots> m_logData{};
    std::array<quint8, LogDataSlots> m_channelPresent{};
    qint32 m_logRecordSize = recordBytesFor(AllLogChannels);
    bool m_statusFailedByNoise = false;
    bool m_gaugesStopped = false;
    bool m_packetReceived = false;
    bool m_packetTimedOut = false;
    bool m_replyTimerExpired = false;
    bool m_recordEmpty = false;
    bool m_logFinished = false;
    bool m_requestOut = true; // the last request has gone out (see sendRequest)

    ExchangeLedger m_ledger;
    std::optional<std::map<int, int>> m_staleRecordsLayout;

    QEventLoop *m_waitLoop = nullptr;
    WaitFor m_waitFor = WaitFor::Packet;
    const PacketMatcher *m_awaited = nullptr;
};

} // namespace tq
