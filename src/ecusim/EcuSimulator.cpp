// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/EcuSimulator.h"

#include <algorithm>

namespace tq {

namespace {

// Plays the unit's side of the protocol: request bytes go in through feed(), which cuts them into
// 5-byte requests, and handle() picks memory access, logger or gauge stream by command byte. Log
// data is generated once at construction from the memory settings, then served as plain bytes from
// a moving read position. Record size is worked out from the channel enables at each request, so
// memory writes affect later downloads. Fault options act on the finished replies or hold them
// back, and a stall is permanent.
constexpr quint8 kWriteBit = 0x20;
constexpr quint8 kOffboardBit = 0x10;
constexpr quint8 kWideBit = 0x80;
// The complement of the three flag bits (0x20 | 0x10 | 0x80 = 0xB0). The logger and stream
// commands each have a bit inside this mask, for example 0x11 & 0x4F = 0x01, so they can't be
// taken for memory access.
constexpr quint8 kMemoryCommandMask = 0x4F; // bits that no memory command carries

constexpr quint8 kEraseCommand = 0x40;
constexpr quint8 kStartCommand = 0x41;
constexpr quint8 kNextCommand = 0x42;
constexpr quint8 kStreamStart = 0x11;
constexpr quint8 kStreamStop = 0x13;

constexpr int kGaugeRunSamples = 1200; // two minutes at ten packets a second, then it repeats

// The cast matters where char is signed: a byte such as 0xD1 would otherwise go negative and spoil
// the shifts and ORs that build 16-bit values. The index must lie within the array.
quint8 at(const QByteArray &b, int i)
{
    return quint8(b.at(i));
}

bool isLogCommand(const QByteArray &r, quint8 c)
{
    return at(r, 0) == c && at(r, 1) == 0 && at(r, 2) == c && at(r, 3) == 0 && at(r, 4) == c;
}

bool isStreamCommand(const QByteArray &r, quint8 c)
{
    return at(r, 0) == c && at(r, 1) == 0 && at(r, 2) == 0 && at(r, 3) == 0 && at(r, 4) == 0;
}

QByteArray word(quint16 v) // low byte first
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

} // namespace

const QByteArray &EcuSimulator::garbageBytes()
{
    static const QByteArray bytes("\x55\xAA\x0D", 3);
    return bytes;
}

// m_garbageRandom can read m_options.seed because m_options is declared first in the class and so
// is initialised first.
EcuSimulator::EcuSimulator(Options options)
    : m_options(std::move(options)), m_onboard(65536, 0), m_offboard(65536, 0),
      m_logMemory(LoggerCapacityBytes, char(0xFF)), m_garbageRandom(m_options.seed ^ 0x6A09E667u)
{
    setByte(Onboard, EcuModelLocation, 1);
    setByte(Onboard, BoostRangeLocation, 0);
    setByte(Onboard, StartRpmLocation, 30); // 1500 rpm
    setByte(Onboard, LogRateLocation, m_options.noLogger ? 0 : 5);
    setByte(Onboard, StopRpmLocation, 20); // 1000 rpm
    setByte(Onboard, StopCountLocation, 10);
    for (int c = 0; c < ChannelCount; ++c)
        setByte(Onboard, quint16(FirstEnableLocation + c), 1);
    const quint8 identification[] = {3, 1, 0, 7};
    for (int i = 0; i < 4; ++i)
        setByte(Onboard, quint16(IdentificationLocation + i), identification[i]);
    // Applied after the defaults so that these entries win, and in list order, so a later entry
    // overrides an earlier one.
    for (const auto &[location, value] : m_options.memory)
        setValue(location, value);

    // Must follow the memory setup: it takes the enables, rate, model and boost range from there.
    recordLog();
    EngineRunParams gauge;
    // A seed different from the log's, so the live values don't simply replay the recorded run.
    gauge.seed = m_options.seed ^ 0x9E3779B9u;
    gauge.samplesPerSecond = 10;
    gauge.ecuModel = byteAt(Onboard, EcuModelLocation);
    gauge.boostRange = byteAt(Onboard, BoostRangeLocation);
    m_gaugeRun = generateEngineRun(kGaugeRunSamples, gauge);
}

void EcuSimulator::recordLog()
{
    // Stored before the early return, so recordedLayout() is right even when nothing is recorded.
    m_recordedLayout = channelEnables();
    if (m_options.noLogger || recordSizeFor(m_recordedLayout) == 0)
        return;
    const int size = servedRecordSize(recordSizeFor(m_recordedLayout));
    // With all ten channels on, a record is 11 bytes and the memory holds 53119 / 11 = 4829 of
    // them. A negative count becomes 0.
    const int count = std::clamp(m_options.records, 0, capacityRecords(size));

    EngineRunParams params;
    params.seed = m_options.seed;
    const int rate = byteAt(Onboard, LogRateLocation);
    params.samplesPerSecond = rate >= 1 && rate <= 50 ? rate : 5;
    params.ecuModel = byteAt(Onboard, EcuModelLocation);
    params.boostRange = byteAt(Onboard, BoostRangeLocation);
    params.lambdaDeadTime = m_options.lambdaDeadTime;
    params.lambdaLag = m_options.lambdaLag;
    m_samples = generateEngineRun(count, params);

    m_records.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const bool blank = std::find(m_options.blankAt.begin(), m_options.blankAt.end(), i + 1) !=
                           m_options.blankAt.end();
        // leftJustified() both pads with 0x00 and, through its last argument, cuts, so the record
        // has exactly the served size whichever sign extraRecordBytes has. m_samples keeps the
        // real values of a blanked record.
        QByteArray record = blank ? QByteArray(size, char(0xFF))
                                  : encodeRecord(m_samples[std::size_t(i)], m_recordedLayout)
                                        .leftJustified(size, '\0', true);
        m_logMemory.replace(i * size, size, record);
        m_records.push_back(std::move(record));
    }
}

// Callers rule out a layout with no channels first, since 0 would come back as at least 1 here.
// The floor of 1 also keeps serveRecord() from dividing by zero.
int EcuSimulator::servedRecordSize(int enabledBytes) const
{
    // Shorter than the enables say by at most all but one byte.
    return std::max(1, enabledBytes + m_options.extraRecordBytes);
}

void EcuSimulator::erase()
{
    m_logMemory.fill(char(0xFF));
    m_records.clear();
    m_samples.clear();
    m_readPosition = 0;
}

// Both banks hold 65536 bytes, so every 16-bit location is a valid index.
quint8 EcuSimulator::byteAt(Bank bank, quint16 location) const
{
    return (bank == Onboard ? m_onboard : m_offboard)[location];
}

void EcuSimulator::setByte(Bank bank, quint16 location, quint8 value)
{
    (bank == Onboard ? m_onboard : m_offboard)[location] = value;
}

// 300 (0x012C) stores 0x2C at the location and 0x01 at the next; a value up to 255 leaves the next
// location untouched.
void EcuSimulator::setValue(quint16 location, quint16 value)
{
    setByte(Onboard, location, quint8(value & 0xFF));
    if (value > 0xFF)
        setByte(Onboard, quint16(location + 1), quint8(value >> 8));
}

EcuSimulator::ChannelEnables EcuSimulator::channelEnables() const
{
    ChannelEnables e{};
    // Only the value 1 enables a channel; any other non-zero value counts as off.
    for (int c = 0; c < ChannelCount; ++c)
        e[std::size_t(c)] = byteAt(Onboard, quint16(FirstEnableLocation + c)) == 1;
    return e;
}

int EcuSimulator::recordSizeFor(const ChannelEnables &enables)
{
    int size = 0;
    for (int c = 0; c < ChannelCount; ++c)
        if (enables[std::size_t(c)])
            size += c == 5 ? 2 : 1;
    return size;
}

int EcuSimulator::capacityRecords(int recordSize)
{
    return recordSize > 0 ? LoggerCapacityBytes / recordSize : 0;
}

QByteArray EcuSimulator::encodeRecord(const RawChannels &values, const ChannelEnables &enables)
{
    QByteArray r;
    for (int c = 0; c < ChannelCount; ++c) {
        if (!enables[std::size_t(c)])
            continue;
        const quint16 v = values[std::size_t(c)];
        if (c == 5) {
            r.append(char(v >> 8));
            r.append(char(v & 0xFF));
        } else {
            r.append(char(v & 0xFF));
        }
    }
    return r;
}

// Channels that are disabled, or that the record is too short to hold, stay at -1. Channel 5 bytes
// 0x01 0xF4 decode to 1 * 256 + 244 = 500.
EcuSimulator::ChannelValues EcuSimulator::decodeRecord(QByteArrayView record,
                                                       const ChannelEnables &enables)
{
    ChannelValues v;
    v.fill(-1);
    qsizetype pos = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        if (!enables[std::size_t(c)])
            continue;
        const int width = c == 5 ? 2 : 1;
        if (pos + width > record.size())
            break;
        v[std::size_t(c)] =
            c == 5 ? quint8(record[pos]) * 256 + quint8(record[pos + 1]) : quint8(record[pos]);
        pos += width;
    }
    return v;
}

// The index is 0-based and checked by at(), which throws std::out_of_range, as it does for any
// index after an erase.
EcuSimulator::ChannelValues EcuSimulator::expectedChannelValues(int index) const
{
    return decodeRecord(m_records.at(std::size_t(index)), m_recordedLayout);
}

std::vector<EcuSimulator::Reply> EcuSimulator::feed(QByteArrayView bytes)
{
    std::vector<Reply> replies;
    // Taken before the append, because requestEnd counts from the start of this chunk, not of the
    // buffer.
    const qsizetype alreadyPending = m_pending.size();
    m_pending.append(bytes.data(), bytes.size());
    qsizetype consumed = 0;
    while (m_pending.size() - consumed >= RequestSize) {
        const QByteArray request = m_pending.mid(consumed, RequestSize);
        consumed += RequestSize;
        if (auto reply = handle(request)) {
            // With 3 bytes pending and a chunk of 7, the two requests end at 5 - 3 = 2 and 10 - 3
            // = 7.
            reply->requestEnd = consumed - alreadyPending;
            replies.push_back(std::move(*reply));
        }
    }
    m_pending.remove(0, consumed);
    return replies;
}

std::optional<EcuSimulator::Reply> EcuSimulator::handle(const QByteArray &request)
{
    // feed() has already removed the request by now, so a stalled unit still consumes its input.
    if (m_stalled)
        return std::nullopt;

    std::optional<QByteArray> bytes;
    const quint8 command = at(request, 0);
    QByteArray report;
    bool record = false;
    if ((command & kMemoryCommandMask) == 0) {
        bytes = memoryAccess(request);
        report = "memory " + QByteArray::number(at(request, 1) | at(request, 2) << 8);
    } else if (isLogCommand(request, kStartCommand) || isLogCommand(request, kNextCommand)) {
        if (!m_options.noLogger) {
            // Reported before the record is served, so a start whose reply is then dropped or
            // stalled still shows up.
            if (command == kStartCommand && onReport)
                onReport("start");
            bytes = serveRecord(command == kStartCommand);
            record = true;
            report = "record " + QByteArray::number(m_servedRecord);
        }
    } else if (isLogCommand(request, kEraseCommand)) {
        if (!m_options.noLogger && !m_options.eraseFails) {
            erase();
            bytes = QByteArray(2, '\0');
        }
    } else if (isStreamCommand(request, kStreamStart)) {
        m_gaugeOn = true;
    } else if (isStreamCommand(request, kStreamStop)) {
        m_gaugeOn = false;
    }
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    Reply reply;
    reply.bytes = std::move(*bytes);
    using On = Options::GarbageOn;
    // The second test covers two modes: Records needs record to be true, Memory needs it false.
    // The erase reply therefore counts as a memory reply.
    const bool eligible =
        m_options.garbageOn == On::All || (m_options.garbageOn == On::Records) == record;
    bool disturb = false;
    if ((m_options.garbage || m_options.garbageBefore) && eligible) {
        ++m_garbageCandidates;
        // With garbageEvery = 3, eligible replies 3, 6, 9 and so on are disturbed. The count runs
        // on across downloads.
        disturb = m_options.garbageProbability > 0
                      ? std::generate_canonical<double, 32>(m_garbageRandom) <
                            m_options.garbageProbability
                      : m_garbageCandidates % std::max(1, m_options.garbageEvery) == 0;
    }
    if (disturb) {
        (m_options.garbageBefore ? reply.leading : reply.trailing) = garbageBytes();
        report += " noise";
    }
    if (onReport && !report.isEmpty())
        onReport(report);
    return reply;
}

std::optional<QByteArray> EcuSimulator::memoryAccess(const QByteArray &request)
{
    const quint8 command = at(request, 0);
    const Bank bank = command & kOffboardBit ? Offboard : Onboard;
    const bool wide = command & kWideBit;
    const quint16 location = quint16(at(request, 1) | at(request, 2) << 8);
    // Wraps to 0 after location 65535.
    const quint16 next = quint16(location + 1);

    if (command & kWriteBit) {
        const quint16 value = quint16(at(request, 3) | at(request, 4) << 8);
        setByte(bank, location, quint8(value & 0xFF));
        if (wide)
            setByte(bank, next, quint8(value >> 8));
    }
    // Read back after the write, so the echo shows what was stored; the high byte stays 0 for an
    // 8-bit access.
    quint16 value = byteAt(bank, location);
    if (wide)
        value |= quint16(byteAt(bank, next) << 8);
    // Alters only the echo: a later read returns the stored value.
    if ((command & kWriteBit) && m_options.badEchoLocation == location)
        value ^= 0x0001;
    return word(value);
}

std::optional<QByteArray> EcuSimulator::serveRecord(bool start)
{
    if (start) {
        m_readPosition = 0;
        m_requestsThisDownload = 0;
        m_sentThisDownload = 0;
    }
    // Counts every record request, including those dropped or stalled, whereas m_sentThisDownload
    // counts only replies handed back. With stallAfter = 2, the request after the second sent
    // record stalls.
    ++m_requestsThisDownload;
    if (m_options.stallAfter >= 0 && m_sentThisDownload >= m_options.stallAfter) {
        m_stalled = true;
        return std::nullopt;
    }
    if (recordSize() == 0)
        return std::nullopt;
    const int size = servedRecordSize(recordSize());

    // Numbered by the current size: position 22 with 11-byte records is record 3.
    m_servedRecord = m_readPosition / size + 1;
    QByteArray record(size, char(0xFF));
    // Near the end fewer bytes than a record may remain. With 10-byte records, position 53110
    // leaves 9 stored bytes, and the 0xFF fill supplies the last one.
    const int available = std::clamp(LoggerCapacityBytes - m_readPosition, 0, size);
    std::copy_n(m_logMemory.constData() + m_readPosition, available, record.data());
    m_readPosition = std::min(m_readPosition + size, int(LoggerCapacityBytes));

    // Tested only after the read position has moved, so the next request gets the following record
    // and the dropped one is skipped.
    if (m_requestsThisDownload == m_options.dropReply)
        return std::nullopt;
    ++m_sentThisDownload;
    return record;
}

QByteArray EcuSimulator::nextGaugePacket()
{
    const RawChannels &s = m_gaugeRun[m_gaugeIndex];
    // Wraps, so the stream can run without end. The packet counter wraps separately, from 255 to
    // 0.
    m_gaugeIndex = (m_gaugeIndex + 1) % m_gaugeRun.size();

    // Our choice of the 15 payload bytes; pairs high byte first.
    const quint16 rpm = quint16(s[0] * 50);
    const quint8 payload[15] = {
        quint8(rpm >> 8),    quint8(rpm & 0xFF),  quint8(s[5] >> 8), quint8(s[5] & 0xFF),
        quint8(s[1] >> 8),   quint8(s[1] & 0xFF), quint8(s[4]),      quint8(s[2]),
        quint8(s[3]),        quint8(s[6]),        quint8(s[7]),      quint8(s[8] >> 8),
        quint8(s[8] & 0xFF), quint8(s[9]),        m_gaugeCounter++,
    };
    // The explicit length keeps zero bytes in the payload from ending the array early.
    QByteArray body(reinterpret_cast<const char *>(payload), sizeof payload);
    // A payload that spelled the end marker would cut the packet short; nudge it.
    // Matching ignores letter case.
    for (qsizetype at = body.toUpper().indexOf("EP1"); at >= 0; at = body.toUpper().indexOf("EP1"))
        body[at + 1] = 'Q';

    QByteArray packet;
    // Depends on the garbage flag alone; garbageEvery, garbageProbability and garbageOn don't
    // apply to gauge packets.
    if (m_options.garbage)
        packet += garbageBytes();
    packet += "SP1";
    packet += body;
    packet += "EP1";
    return packet;
}

} // namespace tq
