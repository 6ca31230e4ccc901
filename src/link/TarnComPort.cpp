// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TarnComPort.h"

#include "link/LinkFrames.h"
#include "link/LinkLog.h"
#include "link/PortWorker.h"
#include "link/SystemSerialPort.h"

#include <QEventLoop>

#include <algorithm>

namespace tq {

namespace {

// Stream commands of the ECU-manager mode.
constexpr quint8 StopStreamCommand = 0x13;
constexpr quint8 StartStreamCommand = 0x11;
constexpr int StreamPauseMs = 50;

PacketMatcher::Settings anyDataPacket(int size, bool reArm)
{
    PacketMatcher::Settings s;
    s.start = PacketMatcher::StartCondition::AnyData;
    s.end = PacketMatcher::EndCondition::PacketSize;
    s.packetSize = size;
    s.autoEnable = reArm;
    s.timeoutTicks = 12;
    return s;
}

} // namespace

QString ECUMemTypeText(TECU_MemoryType type)
{
    switch (type) {
    case mtOnboard8:
        return QStringLiteral("ON8");
    case mtOffboard8:
        return QStringLiteral("OFF8");
    case mtOnboard16:
        return QStringLiteral("ON16");
    case mtOffboard16:
        return QStringLiteral("OFF16");
    }
    return {};
}

// The system's serial port runs on a worker thread of its own.
TTarnComPort::TTarnComPort(QObject *parent)
    : TTarnComPort(std::make_unique<WorkerPortLayer>(&makeSystemSerialPort), parent)
{
}

TTarnComPort::TTarnComPort(std::unique_ptr<SerialPortLayer> port, QObject *parent)
    : TTarnComPort(std::move(port), LinkClock::system(), parent)
{
}

TTarnComPort::TTarnComPort(std::unique_ptr<SerialPortLayer> port, LinkClock &clock, QObject *parent)
    : QObject(parent), m_port(std::move(port)), m_clock(clock),
      m_matchers([this] { return m_clock.nowMs(); })
{
    construct();
}

void TTarnComPort::construct()
{
    m_baudRate = 19200;
    m_comPortNum = 0;
    (void)m_port->setPortNumber(0); // the port is closed: nothing to reopen

    m_port->setParent(nullptr); // owned through m_port
    connect(m_port.get(), &SerialPortLayer::bytesArrived, this, &TTarnComPort::bytesArrived);
    connect(m_port.get(), &SerialPortLayer::closed, this, &TTarnComPort::portClosed);

    DataPacket1 = m_matchers.addMatcher({});
    ReplyPacket = m_matchers.addMatcher({});
    LogPacket1 = m_matchers.addMatcher({});
    LogPacket2 = m_matchers.addMatcher({});
    using Repeat = LinkClock::Repeat;
    using Precision = LinkClock::Precision;
    ReplyTimer = m_clock.createTimer(Repeat::Every, Precision::Coarse);
    ReplyTimer->onTimeout = [this] {
        m_replyTimerExpired = true;
        wakeWaiter();
    };
    GaugeRestartTimer = m_clock.createTimer(Repeat::Every, Precision::Coarse);
    GaugeRestartTimer->onTimeout = [this] { gaugeRestartTimerFired(); };

    m_deadlineTimer = m_clock.createTimer(Repeat::Once, Precision::Precise);
    m_deadlineTimer->onTimeout = [this] {
        m_matchers.checkTimeouts();
        rearmDeadlineTimer(); // a timer that fired a little early tries again
    };
    m_matchers.onDeadlinesChanged = [this] {
        rearmDeadlineTimer();
        wakeWaiter(); // the awaited matcher may have been switched off
    };

    m_gaugesStopped = false;
    m_ecuUpdated = false;
    m_port->setBaudRate(m_baudRate);

    m_port->setLogging(true);
    m_port->setTracing(true);
    m_port->setTraceFileName(QStringLiteral("APRO.TRC"));
    m_port->setLogFileName(QStringLiteral("APRO.Log"));

    m_gaugesActive = true;

    PacketMatcher::Settings gauge;
    gauge.start = PacketMatcher::StartCondition::String;
    gauge.startString = "SP1";
    gauge.end = PacketMatcher::EndCondition::String;
    gauge.endString = "EP1";
    gauge.includeStrings = false;
    gauge.autoEnable = true;
    gauge.timeoutTicks = 24;
    DataPacket1->setSettings(gauge);
    DataPacket1->onPacket = [this](const QByteArray &b) { gaugePacket(b); };
    DataPacket1->onTimeout = [this] { gaugeTimedOut(); };

    ReplyPacket->setSettings(anyDataPacket(2, true));
    ReplyPacket->onPacket = [this](const QByteArray &b) { replyPacket(b); };
    ReplyPacket->onTimeout = [this] { matcherTimedOut(); };

    SetLogRecordSize(recordBytesFor(AllLogChannels));
    LogPacket1->onPacket = [this](const QByteArray &b) { logRecordPacket(b); };
    LogPacket1->onTimeout = [this] { matcherTimedOut(); };

    LogPacket2->setSettings(anyDataPacket(2, false));
    LogPacket2->onPacket = [this](const QByteArray &b) { erasePacket(b); };
    LogPacket2->onTimeout = [this] { matcherTimedOut(); };
}

TTarnComPort::~TTarnComPort()
{
    // Closing writes the trace files; the link no longer listens by then.
    disconnect(m_port.get(), nullptr, this, nullptr);
    m_matchers.onDeadlinesChanged = nullptr;
    m_port->close();
}

// --- Properties -----------------------------------------------------------------------------

void TTarnComPort::SetBaudRate(qint32 baud)
{
    m_baudRate = baud;
    m_ledger.setBaudRate(baud);
    m_port->setBaudRate(baud);
}

bool TTarnComPort::ComPortOpen() const
{
    return m_port->isOpen();
}

bool TTarnComPort::SetComPortOpen(bool open)
{
    if (!open)
        SetUnitAttached(false);
    const bool ok = m_port->setOpen(open);
    if (m_port->isOpen())
        StopGauges();
    return ok;
}

bool TTarnComPort::SetComPortNum(qint32 num)
{
    m_comPortNum = num;
    return m_port->setPortNumber(num);
}

void TTarnComPort::SetUnitAttached(bool attached)
{
    if (attached == m_unitAttached)
        return;
    m_unitAttached = attached;
    if (m_readStatus)
        m_readStatus->SetLit(attached);
}

void TTarnComPort::SetReadStatus(StatusLight *light)
{
    m_readStatus = light;
    if (m_readStatus)
        m_readStatus->SetLit(m_unitAttached);
}

void TTarnComPort::SetOperdationMode(TOperationMode mode)
{
    m_mode = mode;
    if (mode == omDatalogger) {
        DataPacket1->disable();
        ReplyPacket->disable();
    }
}

quint8 TTarnComPort::ChannelPresent(int channel) const
{
    return channel >= 0 && channel < LogDataSlots ? m_channelPresent[std::size_t(channel)] : 0;
}

QByteArray TTarnComPort::RxBuffer() const
{
    return QByteArray(reinterpret_cast<const char *>(m_rxBuffer.data()), m_rxLength);
}

void TTarnComPort::SetLogRecordSize(qint32 size)
{
    m_logRecordSize = size;
    LogPacket1->setSettings(anyDataPacket(size, false));
}

// --- Gauge stream and quieting --------------------------------------------------------------

void TTarnComPort::StopGauges()
{
    // A request in progress has quieted the link already; flushing now would eat its reply.
    if (m_bussy)
        return;
    quietLink();
}

void TTarnComPort::quietLink()
{
    m_port->setReadThreshold(1);
    LogPacket1->disable();
    DataPacket1->disable();
    LogPacket2->disable();
    GaugeRestartTimer->stop();
    stopStreamIfRunning();
    (void)flushBoth(false);
}

void TTarnComPort::stopStreamIfRunning()
{
    if (m_mode != omEcuManager || m_gaugesStopped)
        return;
    m_gaugesStopped = true;
    const char stop[5] = {char(StopStreamCommand), 0, 0, 0, 0};
    for (char c : stop)
        (void)m_port->putChar(c);
    // Give the ECU time to fall silent before the flush.
    pause(StreamPauseMs);
}

void TTarnComPort::ScheduleGaugeRestart()
{
    if (!GaugeRestartTimer->isActive())
        GaugeRestartTimer->start(TimerIntervalMs);
}

void TTarnComPort::gaugeRestartTimerFired()
{
    // Never in the middle of an exchange: try again a second later.
    if (m_bussy)
        return;
    GaugeRestartTimer->stop();
    m_port->setReadThreshold(1); // the stream's packets are not awaited one by one
    (void)flushBoth(true);
    ReplyPacket->disable();
    if (m_mode != omEcuManager)
        return;
    if (m_gaugesActive && m_unitAttached) {
        DataPacket1->enable();
        const char start[5] = {char(StartStreamCommand), 0, 0, 0, 0};
        for (char c : start)
            (void)m_port->putChar(c);
        pause(StreamPauseMs);
        m_gaugesStopped = false;
    } else {
        DataPacket1->disable();
    }
}

void TTarnComPort::gaugePacket(const QByteArray &bytes)
{
    copyToRx(bytes);
    frames::decodeGauges(bytes, m_gaugeData);
    if (OnGotDataPacket1)
        OnGotDataPacket1(this, m_gaugeData);
}

void TTarnComPort::gaugeTimedOut()
{
    if (!m_gaugesStopped) {
        qCInfo(lcLink) << "gauge stream broke off";
        if (OnLostConnection)
            OnLostConnection(this);
        SetUnitAttached(false);
    }
    m_gaugesStopped = false;
}

// --- Framing helpers ------------------------------------------------------------------------

bool TTarnComPort::flushBoth(bool outputFirst)
{
    bool ok = true;
    if (outputFirst)
        ok = m_port->flushOutput();
    ok = m_port->flushInput() && ok;
    // Bytes of a packet not yet complete are as stale as those still in the port.
    m_matchers.flush();
    if (!outputFirst)
        ok = m_port->flushOutput() && ok;
    return ok;
}

bool TTarnComPort::sendRequest(const frames::Request &request, Begun begun)
{
    m_requestOut = false;
    const auto out = [this, begun = std::move(begun)](qint64 sentNs) {
        // Bytes of a packet not yet complete are as stale as those the flush handed on.
        m_matchers.flush();
        begun(sentNs >= 0 ? sentNs : m_clock.nowNs());
        requestSent();
        m_requestOut = true;
        wakeWaiter();
    };
    if (m_port->sendRequest({request.command(), request.firstWord(), request.secondWord()}, out))
        return true;
    // Not sent: the exchange begins all the same, and ends as one that got no answer.
    if (!m_requestOut)
        out(-1);
    return false;
}

void TTarnComPort::zeroRxStart()
{
    m_rxBuffer[0] = 0;
    m_rxBuffer[1] = 0;
}

void TTarnComPort::clearFlags()
{
    m_packetTimedOut = false;
    m_packetReceived = false;
    m_replyTimerExpired = false;
}

void TTarnComPort::copyToRx(const QByteArray &bytes)
{
    m_rxLength = int(std::min<qsizetype>(bytes.size(), RxBufferSize));
    std::copy_n(reinterpret_cast<const quint8 *>(bytes.constData()), m_rxLength,
                m_rxBuffer.begin());
}

void TTarnComPort::addTestLine(const QString &line)
{
    qCDebug(lcLink).noquote() << line;
    if (m_testBox)
        m_testBox->append(line);
}

void TTarnComPort::rearmDeadlineTimer()
{
    // The matchers report every change, and most leave the earliest deadline where it was or
    // move it later: each exchange ends one matcher's time-out and starts another's. A timer
    // already set no later than the earliest deadline stays as it is; firing early, it finds
    // nothing expired and is set again (see construct). Set anew on every change, it would
    // be registered with the event loop twice an exchange.
    const auto next = m_matchers.nextDeadline();
    if (!next || (m_deadlineTimer->isActive() && m_armedDeadline <= *next))
        return;
    m_armedDeadline = *next;
    m_deadlineTimer->start(int(std::max<qint64>(0, *next - m_clock.nowMs())));
}

// --- Waiting --------------------------------------------------------------------------------

bool TTarnComPort::waitDone() const
{
    // A port that closed (or whose device went away) will bring no reply, and neither will a
    // matcher that something switched off: without its time-out the wait would never end.
    // A packet counts once the request has gone out: one that the flush before it completed
    // belongs to the exchange before.
    return !m_port->isOpen() || m_packetTimedOut ||
           (m_waitFor == WaitFor::PacketOrReplyTimer && m_replyTimerExpired) ||
           (m_requestOut && (m_packetReceived || (m_awaited && !m_awaited->isEnabled())));
}

void TTarnComPort::waitForPacket(WaitFor what, const PacketMatcher *awaited)
{
    m_waitFor = what;
    m_awaited = awaited;
    if (!waitDone()) {
        QEventLoop loop;
        QEventLoop *outer = std::exchange(m_waitLoop, &loop);
        loop.exec();
        m_waitLoop = outer;
    }
    m_awaited = nullptr;
}

void TTarnComPort::waitQuiet()
{
    // A few byte times without a byte: the rest of a burst that began with the reply has come
    // by then. A busy processor only makes the wait longer: bytes that gathered meanwhile are
    // read straight from the device and count as the latest. Nothing spins: the loop sleeps
    // until its timer.
    const qint64 start = m_clock.nowNs();
    const qint64 deadline = start + qint64(ReplyTimeoutMs) * 1'000'000;
    m_port->setReadThreshold(1);
    for (;;) {
        if (!m_port->deliverWaiting())
            return; // closed
        const qint64 now = m_clock.nowNs();
        const qint64 left = m_ledger.quietWaitLeftNs(start, now);
        if (left == 0 || now >= deadline)
            return;
        const int ms = int((left + 999'999) / 1'000'000);
        QEventLoop loop;
        const auto timer =
            m_clock.createTimer(LinkClock::Repeat::Once, LinkClock::Precision::Precise);
        timer->onTimeout = [&loop] { loop.quit(); };
        timer->start(ms);
        loop.exec();
    }
}

void TTarnComPort::pause(int ms)
{
    const bool wasBussy = std::exchange(m_bussy, true);
    QEventLoop loop;
    const auto timer = m_clock.createTimer(LinkClock::Repeat::Once, LinkClock::Precision::Precise);
    timer->onTimeout = [&loop] { loop.quit(); };
    timer->start(ms);
    loop.exec();
    m_bussy = wasBussy;
}

void TTarnComPort::wakeWaiter()
{
    if (m_waitLoop && waitDone())
        m_waitLoop->quit();
}

void TTarnComPort::portClosed()
{
    // Without a port there is no unit; the owner's status polling finds it again.
    SetUnitAttached(false);
    wakeWaiter();
}

// --- Noise accounting -----------------------------------------------------------------------

void TTarnComPort::bytesArrived(const QByteArray &bytes)
{
    // The port's own stamp when it has one: the time the bytes reached the program, not the
    // time this thread got to them.
    const qint64 stamp = m_port->lastArrivalNs();
    const auto arrival = m_ledger.bytesArrived(bytes.size(), stamp >= 0 ? stamp : m_clock.nowNs());
    passOnLedgerNotes();
    if (arrival.reply == 0)
        return;
    if (arrival.restDueNs >= 0) {
        // A wait on the device is woken by every byte even so, only to find too few: on a
        // paced line the port leaves the device unread until shortly before the last byte is
        // due, and hands on the bytes meanwhile together. It waits on its own thread.
        m_port->holdReadsUntil(arrival.restDueNs);
    } else if (arrival.gatherBytes > 0) {
        m_port->setReadThreshold(arrival.gatherBytes);
    }
    m_matchers.feed(QByteArrayView(bytes).sliced(arrival.leftovers));
}

void TTarnComPort::requestSent()
{
    m_port->setReadThreshold(m_ledger.readThresholdAfterRequest());
}

void TTarnComPort::beginExchange(Exchange kind, int replyBytes, qint64 sentNs)
{
    // Taken before the request is written: a delay measured from here is never too short.
    m_ledger.requestSent(kind, replyBytes, sentNs);
    passOnLedgerNotes();
}

void TTarnComPort::closeExchange()
{
    m_ledger.closeExchange();
    passOnLedgerNotes();
}

void TTarnComPort::passOnLedgerNotes()
{
    for (const QString &note : m_ledger.takeNotes())
        noteOnPort(note);
}

bool TTarnComPort::takeReply()
{
    return m_ledger.takeReply();
}

void TTarnComPort::noteOnPort(const QString &text)
{
    addTestLine(text);
    m_port->note(text);
}

// --- Packet handlers ------------------------------------------------------------------------

void TTarnComPort::replyPacket(const QByteArray &bytes)
{
    if (!takeReply())
        return;
    m_packetReceived = true;
    copyToRx(bytes);
    wakeWaiter();
}

void TTarnComPort::matcherTimedOut()
{
    m_packetTimedOut = true;
    wakeWaiter();
}

} // namespace tq
