// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TarnComPort.h"

#include "link/LinkLog.h"
#include "link/SystemSerialPort.h"

#include <QEventLoop>
#include <QThread>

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

TTarnComPort::TTarnComPort(QObject *parent) : TTarnComPort(makeSystemSerialPort(), parent) {}

TTarnComPort::TTarnComPort(std::unique_ptr<SerialPortLayer> port, QObject *parent)
    : QObject(parent), m_port(std::move(port)), m_matchers([this] { return m_clock.elapsed(); })
{
    m_clock.start();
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
    ReplyTimer.setInterval(TimerIntervalMs);
    connect(&ReplyTimer, &QTimer::timeout, this, [this] {
        m_replyTimerExpired = true;
        wakeWaiter();
    });
    GaugeRestartTimer.setInterval(TimerIntervalMs);
    connect(&GaugeRestartTimer, &QTimer::timeout, this, &TTarnComPort::gaugeRestartTimerFired);

    m_deadlineTimer.setSingleShot(true);
    m_deadlineTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        m_matchers.checkTimeouts();
        rearmDeadlineTimer(); // a timer that fired a little early tries again
    });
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
    GaugeRestartTimer.stop();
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
    // Give the ECU time to fall silent before the flush; nothing else may run meanwhile.
    QThread::msleep(StreamPauseMs);
}

void TTarnComPort::ScheduleGaugeRestart()
{
    if (!GaugeRestartTimer.isActive())
        GaugeRestartTimer.start();
}

void TTarnComPort::gaugeRestartTimerFired()
{
    // Never in the middle of an exchange: try again a second later.
    if (m_bussy)
        return;
    GaugeRestartTimer.stop();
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
        QThread::msleep(StreamPauseMs);
        m_gaugesStopped = false;
    } else {
        DataPacket1->disable();
    }
}

void TTarnComPort::gaugePacket(const QByteArray &bytes)
{
    copyToRx(bytes);
    const auto b = [&bytes](int i) -> quint16 { return i < bytes.size() ? quint8(bytes[i]) : 0; };
    m_gaugeData[0] = quint16(b(0) << 8 | b(1));
    m_gaugeData[1] = quint16(b(2) << 8 | b(3));
    m_gaugeData[2] = quint16(b(4) << 8 | b(5));
    for (int i = 3; i <= 7; ++i)
        m_gaugeData[std::size_t(i)] = b(i + 3);
    m_gaugeData[8] = quint16(b(11) << 8 | b(12));
    m_gaugeData[9] = b(13);
    m_gaugeData[10] = b(14);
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

bool TTarnComPort::sendCommand(quint8 command, quint16 location, quint16 value)
{
    const char cmd = char(command);
    const char loc[2] = {char(location & 0xFF), char(location >> 8)};
    const char val[2] = {char(value & 0xFF), char(value >> 8)};
    const bool sent =
        m_port->put({QByteArrayView(&cmd, 1), QByteArrayView(loc, 2), QByteArrayView(val, 2)});
    requestSent();
    return sent;
}

bool TTarnComPort::sendLogCommand(quint8 command)
{
    const char c = char(command);
    const char pair[2] = {0, c};
    const bool sent =
        m_port->put({QByteArrayView(&c, 1), QByteArrayView(pair, 2), QByteArrayView(pair, 2)});
    requestSent();
    return sent;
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
    if (!next || (m_deadlineTimer.isActive() && m_armedDeadline <= *next))
        return;
    m_armedDeadline = *next;
    m_deadlineTimer.start(int(std::max<qint64>(0, *next - m_clock.elapsed())));
}

// --- Waiting --------------------------------------------------------------------------------

bool TTarnComPort::waitDone() const
{
    // A port that closed (or whose device went away) will bring no reply, and neither will a
    // matcher that something switched off: without its time-out the wait would never end.
    return m_packetReceived || m_packetTimedOut ||
           (m_waitFor == WaitFor::PacketOrReplyTimer && m_replyTimerExpired) || !m_port->isOpen() ||
           (m_awaited && !m_awaited->isEnabled());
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
    const qint64 quiet = quietNs();
    const qint64 start = m_clock.nsecsElapsed();
    const qint64 deadline = start + qint64(ReplyTimeoutMs) * 1'000'000;
    m_port->setReadThreshold(1);
    for (;;) {
        if (!m_port->deliverWaiting())
            return; // closed
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 quietFor = now - std::max(m_lastByteNs, start - quiet);
        if (quietFor >= quiet || now >= deadline)
            return;
        const int ms = int((quiet - quietFor + 999'999) / 1'000'000);
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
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
    m_lastByteNs = m_clock.nsecsElapsed();
    if (m_exchange == Exchange::Record)
        m_logReadBytes += bytes.size();
    QByteArrayView reply = bytes;
    if (m_exchange != Exchange::None && linePaced()) {
        // On a paced line no byte of the reply can come while the request is still going out,
        // and after that at most one per byte time (half a byte of slack for timing). Bytes
        // beyond that are older: the tail of the exchange before, which already has its
        // packet. They come first, so they are the head of what arrived.
        const qint64 since = m_clock.nsecsElapsed() - m_sentNs;
        const qint64 possible =
            std::max<qint64>(0, (since + byteNs() / 2) / byteNs() - RequestBytes);
        const qint64 excess = m_exchangeBytes + reply.size() - possible;
        if (excess > 0 && m_exchangeBytes == 0 && m_quietBefore) {
            // Too soon on a line seen quiet before the request: either the line is not paced
            // at the rate assumed (a busy processor made unpaced replies look paced), or the
            // tail of the exchange before was held up on the way. The bytes are taken as the
            // reply, neither exchange is trusted, and it is a vote against pacing: enough of
            // them undo a wrong guess, one held-up tail does not.
            markPreviousNoisy(QStringLiteral("bytes came sooner than the line carries them"));
            m_replyTooSoon = true;
            ++m_unpacedVotes;
        } else if (excess > 0 && m_exchangeBytes == 0) {
            const qsizetype early = qsizetype(std::min<qint64>(excess, reply.size()));
            previousExchangeGotLeftovers(early);
            reply = reply.sliced(early);
        } else if (excess > 0) {
            // Bytes already taken for the reply were some of them (they reached us late), so
            // the packet is not the reply alone. Nothing more is set aside: what comes now is
            // the reply's, and the packet must still complete.
            previousExchangeGotLeftovers(0);
            m_replyTooSoon = true;
        }
    }
    if (reply.isEmpty())
        return;
    if (m_exchange != Exchange::None && !m_replyStarted) {
        m_replyStarted = true;
        // On a paced line the reply's first byte comes alone unless we were held up: then
        // the leftovers of the exchange before could not be told from it by their time. A
        // line seen quiet does not settle it: the far end may have been held up as well.
        m_startInDoubt = linePaced() && bytes.size() > 1;
        m_replyDelayNs = m_clock.nsecsElapsed() - m_sentNs;
        // The rest of a record may gather in the device: one wake-up instead of one per byte.
        const int rest = m_exchangeReplyBytes - int(reply.size());
        if (m_exchange == Exchange::Record && linePaced()) {
            // A wait on the device is woken by every byte even so, only to find too few: on a
            // paced line the client sleeps instead until shortly before the last byte is due.
            // Bytes meanwhile stay in the device and are read and judged together once it
            // wakes; the sleep ends before the record can. The read threshold stays at one
            // byte, so the last byte is handed on as it comes, through a path the bytes before
            // it have just taken, and the next request goes out with no change of terminal
            // settings before or after it.
            const qint64 wake = m_lastByteNs + (rest - 1) * byteNs() - byteNs() / 2;
            const qint64 now = m_clock.nsecsElapsed();
            if (rest > 2 && wake > now)
                QThread::usleep(quint64((wake - now) / 1000));
        } else if (m_exchange == Exchange::Record) {
            m_port->setReadThreshold(rest);
        }
    }
    m_exchangeBytes += reply.size();
    m_matchers.feed(reply);
}

qint64 TTarnComPort::quietNs() const
{
    return std::max<qint64>(2'000'000, 4 * byteNs());
}

qint64 TTarnComPort::byteNs() const
{
    return m_baudRate > 0 ? 10'000'000'000LL / m_baudRate : 0;
}

bool TTarnComPort::linePaced() const
{
    // A clean reply that began no sooner than the request's own bytes take at the line's rate
    // is a vote for a paced line, one that began sooner (a pseudo-terminal without pacing) a
    // vote against. A busy processor can only make replies look late, never early, and taking
    // an unpaced line for a paced one would throw its replies away: so the paced votes must
    // be many and outnumber the others by far.
    return !m_pacingRefuted && m_pacedVotes >= MinPacedVotes && m_pacedVotes > 4 * m_unpacedVotes;
}

void TTarnComPort::requestSent()
{
    // After the request, not before it: the reply cannot come sooner than the request takes to
    // go out. On a line not known to pace bytes a whole record may gather at once; on a paced
    // one each byte's time counts until the reply begins (see bytesArrived). Other replies are
    // short, and what follows them matters.
    const bool gatherRecord = m_exchange == Exchange::Record && !linePaced();
    m_port->setReadThreshold(gatherRecord ? m_exchangeReplyBytes : 1);
}

void TTarnComPort::beginExchange(Exchange kind, int replyBytes)
{
    closeExchange();
    m_exchange = kind;
    m_exchangeReplyBytes = replyBytes;
    m_exchangeBytes = 0;
    m_replyWanted = true;
    m_replyStarted = false;
    m_startInDoubt = false;
    m_replyTooSoon = false;
    m_exchangeLeftovers = 0;
    m_replyDelayNs = -1;
    // Taken before the request is written: a delay measured from here is never too short.
    m_sentNs = m_clock.nsecsElapsed();
    // The flush before the request handed on every byte that had come: when none came for a
    // few byte times, no byte of the exchange before should still be on its way, and what
    // comes is taken as this exchange's (see bytesArrived for when it comes too soon).
    m_quietBefore = m_sentNs - m_lastByteNs >= quietNs();
    if (kind == Exchange::Record)
        ++m_recordExchange;
}

void TTarnComPort::closeExchange()
{
    const bool unanswered = m_replyWanted;
    m_replyWanted = false;
    if (m_exchange == Exchange::None)
        return;
    // Bytes set aside as leftovers and then no reply: they may have been the reply after all.
    if (unanswered && m_exchangeLeftovers > 0)
        m_pacingRefuted = true;
    m_beforePrevious = m_previous;
    m_previous = {m_exchange, m_recordExchange, false, m_startInDoubt};
    if (exchangeNoisy()) {
        markPreviousNoisy(QStringLiteral("%1 bytes for a %2-byte reply")
                              .arg(m_exchangeBytes)
                              .arg(m_exchangeReplyBytes));
    } else if (m_replyDelayNs >= 0 && m_exchangeBytes == m_exchangeReplyBytes) {
        if (m_replyDelayNs >= RequestBytes * byteNs())
            ++m_pacedVotes;
        else
            ++m_unpacedVotes;
    }
    m_exchange = Exchange::None;
}

void TTarnComPort::markPreviousNoisy(const QString &why)
{
    markNoisy(m_previous, why);
    // Its extra bytes may have been the tail of the one before it, taken for its reply.
    if (m_previous.startInDoubt)
        markNoisy(m_beforePrevious, QStringLiteral("its end may have gone into the next reply"));
}

void TTarnComPort::markNoisy(ClosedExchange &exchange, const QString &why)
{
    if (exchange.noisy || exchange.kind == Exchange::None)
        return;
    exchange.noisy = true;
    ++m_noisyExchanges;
    if (exchange.kind == Exchange::Record) {
        // In record order: a record can be found noisy after the one that follows it.
        m_noisyRecords.insert(
            std::lower_bound(m_noisyRecords.begin(), m_noisyRecords.end(), exchange.record),
            exchange.record);
        noteOnPort(QStringLiteral("Noisy record %1: %2").arg(exchange.record).arg(why));
    }
}

void TTarnComPort::previousExchangeGotLeftovers(qsizetype count)
{
    m_exchangeLeftovers += count;
    markPreviousNoisy(QStringLiteral("more bytes came while the next request went out"));
}

bool TTarnComPort::takeReply()
{
    if (m_replyWanted) {
        m_replyWanted = false;
        return true;
    }
    // A late or stray packet: the exchange it might belong to has ended or already has its
    // reply, and must keep it.
    ++m_strayPackets;
    return false;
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
