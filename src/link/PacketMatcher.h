// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tq {

class PacketMatcherGroup;

// One framing rule for the packets of a port: where a packet starts (any data, or a start
// string), where it ends (a byte count, or an end string) and how long it may take. It does no
// I/O: its group is fed the incoming bytes and asked to check time-outs against its clock.
//
// A matcher is disabled after it delivered a packet or timed out; with autoEnable it re-arms
// itself after a packet (never after a time-out).
class PacketMatcher {
public:
    enum class StartCondition { AnyData, String };
    enum class EndCondition { PacketSize, String };

    struct Settings {
        StartCondition start = StartCondition::AnyData;
        QByteArray startString;
        EndCondition end = EndCondition::PacketSize;
        QByteArray endString;
        int packetSize = 0;
        bool includeStrings = false; // deliver the delimiters with the data
        bool autoEnable = false;     // re-arm after a packet
        int timeoutTicks = 0;        // 55 ms ticks from the start of collection; 0 = none
        bool ignoreCase = true;      // for the start and end strings
    };

    // Called by the group after it has finished with the bytes that produced the event, so a
    // handler may enable or disable matchers, or feed the group again.
    std::function<void(const QByteArray &packet)> onPacket;
    std::function<void()> onTimeout;

    const Settings &settings() const { return m_settings; }
    // Replaces the rule and leaves the matcher disabled.
    void setSettings(const Settings &settings);

    // Enabling an enabled matcher, or disabling a disabled one, does nothing.
    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    bool isEnabled() const { return m_state != State::Disabled; }
    // True while the time-out runs (a fresh any-data matcher, or a matched start string).
    bool isCollecting() const { return m_state == State::Collecting; }
    // Bytes of the packet being collected (delimiters excluded).
    QByteArray collected() const { return m_data; }

private:
    friend class PacketMatcherGroup;
    explicit PacketMatcher(PacketMatcherGroup *group) : m_group(group) {}

    enum class State {
        Disabled,
        WaitingForStart, // start string not yet seen
        WaitingForData,  // any data, but another matcher had a packet in progress
        Collecting,
    };

    PacketMatcherGroup *m_group;
    Settings m_settings;
    State m_state = State::Disabled;
    QByteArray m_window; // the last bytes seen while waiting for the start string
    QByteArray m_data;
    std::optional<qint64> m_deadline;
    std::uint64_t m_enabledOrder = 0;
};

// The matchers of one port and the bytes they share. Bytes are offered to the enabled
// matchers; one packet is in progress at a time, and bytes that no enabled matcher has begun
// to match are discarded.
//
// The owner feeds incoming bytes with feed(), calls checkTimeouts() when nextDeadline() has
// passed, and re-arms its own timer when onDeadlinesChanged is called. Times come from the
// clock given at construction, in milliseconds.
class PacketMatcherGroup {
public:
    using Clock = std::function<qint64()>;
    static constexpr int TickMs = 55;
    // A packet that grows beyond this without its end string is dropped.
    static constexpr int MaxPacketBytes = 65536;

    explicit PacketMatcherGroup(Clock clock);
    ~PacketMatcherGroup();
    PacketMatcherGroup(const PacketMatcherGroup &) = delete;
    PacketMatcherGroup &operator=(const PacketMatcherGroup &) = delete;

    // A new, disabled matcher owned by the group.
    PacketMatcher *addMatcher(const PacketMatcher::Settings &settings);

    void feed(QByteArrayView bytes);
    void checkTimeouts();
    // Drops the bytes of a packet in progress and any partly seen start string. A collecting
    // any-data matcher stays enabled and keeps its time-out; one that waited for the dropped
    // packet to end begins collecting, with its time-out.
    void flush();

    std::optional<qint64> nextDeadline() const;
    // The matcher in the middle of a packet, if any.
    const PacketMatcher *packetInProgress() const { return m_inProgress; }

    std::function<void()> onDeadlinesChanged;

private:
    friend class PacketMatcher;
    struct Event {
        PacketMatcher *matcher;
        bool timedOut;
        QByteArray packet;
    };

    void setEnabled(PacketMatcher *m, bool enabled);
    void startCollecting(PacketMatcher *m);
    void processByte(char byte, std::vector<Event> &events);
    void completeIfDone(PacketMatcher *m, std::vector<Event> &events);
    void expire(qint64 now, std::vector<Event> &events);
    void dispatch(std::vector<Event> &events);
    void deadlinesChanged();

    Clock m_clock;
    std::vector<std::unique_ptr<PacketMatcher>> m_matchers;
    PacketMatcher *m_inProgress = nullptr;
    std::uint64_t m_enableCounter = 0;
};

} // namespace tq
