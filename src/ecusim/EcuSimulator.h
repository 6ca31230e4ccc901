// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ecusim/EngineRun.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace tq {

// The virtual ECU's behaviour, free of I/O and time: request bytes in, reply bytes out.
//
// Wire protocol (every request is 5 bytes; multi-byte memory values low byte first):
//   memory access  [cmd][loc lo][loc hi][val lo][val hi]
//                  cmd bits: 0x20 write, 0x10 off-board bank, 0x80 16-bit location, others 0
//                  (0x00 ON8 read, 0x20 ON8 write, 0x10/0x30 OFF8, 0x80/0xA0 ON16,
//                  0x90/0xB0 OFF16). Reply: 2 bytes, the value low byte first. An 8-bit
//                  location replies [byte][0x00]; a 16-bit one reads loc (low) and loc+1
//                  (high). A write stores the value (8-bit: its low byte only) and echoes what
//                  the location now holds, so 0x0101 written to an 8-bit location echoes 0x0001.
//   log start      41 00 41 00 41 -> the first record (read position back to the start)
//   next record    42 00 42 00 42 -> the record at the read position
//   erase log      40 00 40 00 40 -> 2 bytes 00 00; logger memory becomes all 0xFF
//   gauge stream   11 00 00 00 00 starts, 13 00 00 00 00 stops it (no reply); while it runs
//                  the owner sends nextGaugePacket(): "SP1", 15 payload bytes, "EP1".
// Any other request gets no reply.
//
// Log records: the enabled channels (locations 4048..4057 holding 1) in channel order, one
// byte each except injector time (channel 5), two bytes high byte first. The logger memory
// is 53119 bytes; the records recorded at construction are laid end to end from its start
// and the rest is 0xFF, so past the last record every record reads all 0xFF. Each record
// request reads the current record size of bytes at the read position and moves it on; the
// size follows the enables as they are now, so changing them without erasing misaligns the
// records, as on the real unit. With no channel enabled a record is 0 bytes: no reply.
class EcuSimulator {
public:
    static constexpr int LoggerCapacityBytes = 53119;
    static constexpr int ChannelCount = 10;
    static constexpr quint16 EcuModelLocation = 4033;
    static constexpr quint16 BoostRangeLocation = 4034;
    static constexpr quint16 StartRpmLocation = 4035;
    static constexpr quint16 LogRateLocation = 4036;
    static constexpr quint16 StopRpmLocation = 4037;
    static constexpr quint16 StopCountLocation = 4038;
    static constexpr quint16 FirstEnableLocation = 4048;    // channel c at 4048 + c
    static constexpr quint16 IdentificationLocation = 3216; // 3216..3219
    static constexpr int RequestSize = 5;

    enum Bank { Onboard, Offboard };
    using ChannelEnables = std::array<bool, ChannelCount>;
    using ChannelValues = std::array<int, ChannelCount>; // -1 = channel not in the record

    struct Options {
        int records = 600; // clamped to what the logger memory holds for the record size
        quint32 seed = 1;
        // The wideband's dead time and first-order lag in the log, seconds.
        double lambdaDeadTime = EngineRunParams{}.lambdaDeadTime;
        double lambdaLag = EngineRunParams{}.lambdaLag;
        int latencyMs = 0; // time behaviour, applied by the owner (EcuPtyServer)
        int baud = 0;      // 0 = unpaced
        // 0 = off. The Nth record request of a download (the start command is request 1) is
        // processed, so the read position moves on, but its reply is never sent: a reply
        // lost on the line.
        int dropReply = 0;
        // -1 = off. Once K records of a download were sent the unit goes silent: no request
        // of any kind is answered again (an unplugged unit). K = 0 stalls at the start command.
        int stallAfter = -1;
        // A write to this on-board or off-board location stores the value but echoes it with
        // its lowest bit flipped.
        std::optional<quint16> badEchoLocation;
        bool noLogger = false;      // 4036 reads 0 and log commands get no reply
        bool eraseFails = false;    // the erase command gets no reply and erases nothing
        bool garbage = false;       // stray bytes follow every reply and precede every gauge packet
        bool garbageBefore = false; // stray bytes precede every reply instead of following it
        int garbageEvery = 1;       // only every Nth reply (of those garbageOn picks) is disturbed
        // Above 0: instead of every Nth, each reply garbageOn picks is disturbed with this
        // probability, drawn from a generator seeded by `seed` (the same run every time).
        double garbageProbability = 0;
        enum class GarbageOn { All, Memory, Records };
        GarbageOn garbageOn = GarbageOn::All;
        std::vector<int> blankAt; // 1-based records stored as all 0xFF
        // Records carry this many bytes more than the channel enables say (each 0x00 after
        // the channels): a logger whose layout differs from the one its enables describe.
        // Below 0 they carry fewer: the last channels' bytes are left out (one byte at least).
        int extraRecordBytes = 0;
        // On-board locations set before the log is recorded; a value above 255 is stored as
        // two bytes, low byte at the location, high byte at the next.
        std::vector<std::pair<quint16, quint16>> memory;
    };

    // A reply produced by one request. requestEnd is the offset in the chunk given to feed()
    // just past the request's last byte (how far the line had to deliver before the unit
    // could answer). trailing holds the stray bytes of the garbage fault.
    struct Reply {
        QByteArray bytes;
        QByteArray leading;
        QByteArray trailing;
        qsizetype requestEnd = 0;
    };

    static const QByteArray &garbageBytes(); // the stray bytes: 55 AA 0D

    EcuSimulator() : EcuSimulator(Options{}) {}
    explicit EcuSimulator(Options options);

    const Options &options() const { return m_options; }

    // Requests. Bytes are collected into 5-byte requests; a partial request waits for more.
    std::vector<Reply> feed(QByteArrayView bytes);
    qsizetype pendingRequestBytes() const { return m_pending.size(); }
    // The line fell quiet in mid-request: forget the partial request so that framing recovers.
    void abandonPartialRequest() { m_pending.clear(); }

    // Memory.
    quint8 byteAt(Bank bank, quint16 location) const;
    void setByte(Bank bank, quint16 location, quint8 value);
    void setValue(quint16 location, quint16 value); // on-board, as Options::memory

    // Logger.
    ChannelEnables channelEnables() const; // as memory holds them now
    static int recordSizeFor(const ChannelEnables &enables);
    int recordSize() const { return recordSizeFor(channelEnables()); }
    static int capacityRecords(int recordSize); // records the logger memory holds
    // The records stored in the logger, exactly as a download in their layout receives them
    // (empty after an erase).
    const std::vector<QByteArray> &records() const { return m_records; }
    const ChannelEnables &recordedLayout() const { return m_recordedLayout; }
    // The raw channel values the engine produced for record i (before blanking).
    const std::vector<RawChannels> &samples() const { return m_samples; }
    // What a reader decoding record i in the recorded layout gets for channels 0..9.
    ChannelValues expectedChannelValues(int index) const;
    static ChannelValues decodeRecord(QByteArrayView record, const ChannelEnables &enables);
    static QByteArray encodeRecord(const RawChannels &values, const ChannelEnables &enables);
    const QByteArray &loggerMemory() const { return m_logMemory; }
    int readPosition() const { return m_readPosition; }

    // What the unit did, one line each, for tests: "start" (a log read began), "record K"
    // (record K of the logger memory was sent, K from 1; records past the log read all 0xFF),
    // "memory LOC" (a memory reply); a disturbed reply ends in " noise".
    std::function<void(const QByteArray &line)> onReport;

    // Fault state.
    int recordRequestsThisDownload() const { return m_requestsThisDownload; }
    bool stalled() const { return m_stalled; }

    // Gauge stream (the ECU-manager mode's live values).
    bool gaugeStreamOn() const { return m_gaugeOn && !m_stalled; }
    QByteArray nextGaugePacket();

private:
    std::optional<Reply> handle(const QByteArray &request);
    std::optional<QByteArray> memoryAccess(const QByteArray &request);
    std::optional<QByteArray> serveRecord(bool start);
    void recordLog();
    int servedRecordSize(int enabledBytes) const;
    void erase();

    Options m_options;
    std::vector<quint8> m_onboard;
    std::vector<quint8> m_offboard;
    QByteArray m_pending;

    QByteArray m_logMemory;
    std::vector<QByteArray> m_records;
    std::vector<RawChannels> m_samples;
    ChannelEnables m_recordedLayout{};
    int m_readPosition = 0;
    int m_requestsThisDownload = 0;
    int m_sentThisDownload = 0;
    bool m_stalled = false;
    int m_garbageCandidates = 0; // replies the garbage options could disturb so far
    std::mt19937 m_garbageRandom;
    int m_servedRecord = 0; // record number of the last record served (0: none)

    bool m_gaugeOn = false;
    std::vector<RawChannels> m_gaugeRun;
    std::size_t m_gaugeIndex = 0;
    quint8 m_gaugeCounter = 0;
};

} // namespace tq
