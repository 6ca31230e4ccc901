// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PacketMatcher.h"

#include <algorithm>

namespace tq {

namespace {

// Cuts a byte stream into packets by start and end rules, and reports packets and time-outs
// through callbacks. feed() first expires overdue matchers, then gives each byte to the matcher in
// progress, else to an any-data matcher, else to those waiting for a start string. Events collect
// in a local vector and are dispatched after the bytes are processed, so handlers may change
// matchers. m_inProgress names the one matcher that is in the middle of a packet.
bool endsWith(const QByteArray &data, const QByteArray &tail, bool ignoreCase)
{
    // An empty tail counts as no match; otherwise an empty end string would complete a packet at
    // its first byte.
    if (tail.isEmpty() || data.size() < tail.size())
        return false;
    const QByteArrayView end = QByteArrayView(data).last(tail.size());
    return ignoreCase ? end.compare(tail, Qt::CaseInsensitive) == 0 : end == tail;
}

} // namespace

void PacketMatcher::setSettings(const Settings &settings)
{
    // Disabling comes first so that the group drops the bytes, deadline and progress gathered
    // under the old rule.
    setEnabled(false);
    m_settings = settings;
}

void PacketMatcher::setEnabled(bool enabled)
{
    m_group->setEnabled(this, enabled);
}

PacketMatcherGroup::PacketMatcherGroup(Clock clock) : m_clock(std::move(clock)) {}

PacketMatcherGroup::~PacketMatcherGroup() = default;

PacketMatcher *PacketMatcherGroup::addMatcher(const PacketMatcher::Settings &settings)
{
    // Each matcher has its own allocation, so pointers handed out stay valid when the vector
    // grows. std::make_unique could not reach the private constructor.
    m_matchers.push_back(std::unique_ptr<PacketMatcher>(new PacketMatcher(this)));
    PacketMatcher *m = m_matchers.back().get();
    m->m_settings = settings;
    return m;
}

void PacketMatcherGroup::setEnabled(PacketMatcher *m, bool enabled)
{
    if (enabled == m->isEnabled())
        return;
    if (!enabled) {
        // Without this, processByte() would go on giving bytes to a disabled matcher.
        if (m_inProgress == m)
            m_inProgress = nullptr;
        m->m_state = PacketMatcher::State::Disabled;
        m->m_data.clear();
        m->m_window.clear();
        m->m_deadline.reset();
        deadlinesChanged();
        return;
    }
    // Grows with every enabling, automatic ones included, so the lowest number belongs to the
    // matcher enabled longest.
    m->m_enabledOrder = ++m_enableCounter;
    m->m_data.clear();
    m->m_window.clear();
    m->m_deadline.reset();
    // An any-data matcher starts its time-out at once, before any byte arrives, unless another
    // packet is in progress; then it waits without a deadline.
    if (m->m_settings.start == PacketMatcher::StartCondition::String)
        m->m_state = PacketMatcher::State::WaitingForStart;
    else if (m_inProgress)
        m->m_state = PacketMatcher::State::WaitingForData;
    else
        startCollecting(m);
    deadlinesChanged();
}

void PacketMatcherGroup::startCollecting(PacketMatcher *m)
{
    m->m_state = PacketMatcher::State::Collecting;
    m->m_data.clear();
    m->m_window.clear();
    // The deadline is an absolute clock time: 10 ticks end 550 ms from now. Widening to qint64
    // before multiplying avoids int overflow.
    if (m->m_settings.timeoutTicks > 0)
        m->m_deadline = m_clock() + qint64(m->m_settings.timeoutTicks) * TickMs;
    else
        m->m_deadline.reset();
}

void PacketMatcherGroup::feed(QByteArrayView bytes)
{
    std::vector<Event> events;
    // A packet whose time ran out before these bytes came is not completed by them.
    expire(m_clock(), events);
    for (char byte : bytes)
        processByte(byte, events);
    deadlinesChanged();
    dispatch(events);
}

void PacketMatcherGroup::checkTimeouts()
{
    std::vector<Event> events;
    expire(m_clock(), events);
    if (!events.empty())
        deadlinesChanged();
    dispatch(events);
}

// No event is recorded for the dropped packet, so neither onPacket nor onTimeout runs for it.
void PacketMatcherGroup::flush()
{
    if (m_inProgress) {
        PacketMatcher *m = m_inProgress;
        m_inProgress = nullptr;
        if (m->m_settings.start == PacketMatcher::StartCondition::String) {
            m->m_state = PacketMatcher::State::WaitingForStart;
            m->m_deadline.reset();
        }
        m->m_data.clear();
    }
    for (auto &m : m_matchers) {
        m->m_window.clear();
        // An any-data matcher that waited for the dropped packet to end would otherwise wait
        // for data with no time-out at all: with nothing in progress, it collects from now.
        if (m->m_state == PacketMatcher::State::WaitingForData)
            startCollecting(m.get());
    }
    deadlinesChanged();
}

// Returns a point on the group's clock, not a remaining duration, or nothing when no time-out is
// running.
std::optional<qint64> PacketMatcherGroup::nextDeadline() const
{
    std::optional<qint64> next;
    for (const auto &m : m_matchers) {
        if (m->m_deadline && (!next || *m->m_deadline < *next))
            next = m->m_deadline;
    }
    return next;
}

void PacketMatcherGroup::processByte(char byte, std::vector<Event> &events)
{
    using State = PacketMatcher::State;
    // The packet in progress takes every byte, even one that would complete another matcher's
    // start string.
    if (m_inProgress) {
        m_inProgress->m_data.append(byte);
        completeIfDone(m_inProgress, events);
        return;
    }

    // Any-data matchers take the byte first, the longest enabled one first.
    PacketMatcher *taker = nullptr;
    for (auto &m : m_matchers) {
        const bool anyData = m->m_settings.start == PacketMatcher::StartCondition::AnyData;
        if (anyData && (m->m_state == State::Collecting || m->m_state == State::WaitingForData) &&
            (!taker || m->m_enabledOrder < taker->m_enabledOrder))
            taker = m.get();
    }
    if (taker) {
        // This matcher was held back by another packet, so its time-out begins with its first
        // byte.
        if (taker->m_state == State::WaitingForData)
            startCollecting(taker);
        taker->m_data.append(byte);
        m_inProgress = taker;
        completeIfDone(taker, events);
        return;
    }

    // Then the start strings; a byte that completes none of them is only remembered as the
    // possible beginning of one.
    for (auto &m : m_matchers) {
        if (m->m_state != State::WaitingForStart)
            continue;
        const QByteArray &start = m->m_settings.startString;
        // The window slides over the last bytes, so a false beginning does not hide a match: for
        // the start string AT, the input xAAT leaves AA and then AT.
        m->m_window.append(byte);
        if (m->m_window.size() > start.size())
            m->m_window.remove(0, m->m_window.size() - start.size());
        if (endsWith(m->m_window, start, m->m_settings.ignoreCase)) {
            startCollecting(m.get());
            m_inProgress = m.get();
            // Bytes seen up to here belong to this start string and must not combine with bytes
            // after the packet. If two start strings end on the same byte, the matcher added first
            // wins.
            for (auto &other : m_matchers)
                other->m_window.clear();
            return;
        }
    }
}

void PacketMatcherGroup::completeIfDone(PacketMatcher *m, std::vector<Event> &events)
{
    const PacketMatcher::Settings &s = m->m_settings;
    QByteArray packet;
    bool done = false;
    if (s.end == PacketMatcher::EndCondition::PacketSize) {
        // The size counts only bytes after the start string, because startCollecting() emptied
        // m_data.
        done = m->m_data.size() >= s.packetSize;
        if (done)
            packet = m->m_data;
    } else if (endsWith(m->m_data, s.endString, s.ignoreCase)) {
        done = true;
        packet = m->m_data;
        if (!s.includeStrings)
            packet.chop(s.endString.size());
    }

    if (!done) {
        if (m->m_data.size() > MaxPacketBytes) {
            // A runaway packet: forget it and look for a fresh start.
            m_inProgress = nullptr;
            m->m_data.clear();
            // An any-data matcher stays in Collecting with its old deadline, so dropping the bytes
            // does not extend its time-out.
            if (s.start == PacketMatcher::StartCondition::String) {
                m->m_state = PacketMatcher::State::WaitingForStart;
                m->m_deadline.reset();
            }
        }
        return;
    }

    if (s.includeStrings && s.start == PacketMatcher::StartCondition::String)
        packet.prepend(s.startString);
    // The matcher must be fully reset before it is re-armed. setEnabled() ignores a matcher that
    // is still enabled, and with m_inProgress still set an any-data matcher would wait for its own
    // finished packet.
    m_inProgress = nullptr;
    m->m_state = PacketMatcher::State::Disabled;
    m->m_data.clear();
    m->m_deadline.reset();
    events.push_back({m, false, packet});
    if (s.autoEnable)
        setEnabled(m, true);
}

void PacketMatcherGroup::expire(qint64 now, std::vector<Event> &events)
{
    // Earliest deadline first, so the events come in the order the time-outs happened.
    for (;;) {
        // Each pass clears the deadline it handles, so the loop ends. With deadlines 100 and 155
        // and a clock at 200, the events come out in that order.
        PacketMatcher *due = nullptr;
        for (auto &m : m_matchers) {
            if (m->m_deadline && *m->m_deadline <= now &&
                (!due || *m->m_deadline < *due->m_deadline))
                due = m.get();
        }
        if (!due)
            return;
        if (m_inProgress == due)
            m_inProgress = nullptr;
        due->m_state = PacketMatcher::State::Disabled;
        due->m_data.clear();
        due->m_deadline.reset();
        events.push_back({due, true, {}});
    }
}

void PacketMatcherGroup::dispatch(std::vector<Event> &events)
{
    // The list belongs to the calling feed() or checkTimeouts(), so a handler that feeds the group
    // again works on a separate list.
    for (Event &e : events) {
        if (e.timedOut) {
            if (e.matcher->onTimeout)
                e.matcher->onTimeout();
        } else if (e.matcher->onPacket) {
            e.matcher->onPacket(e.packet);
        }
    }
}

void PacketMatcherGroup::deadlinesChanged()
{
    // The callback is optional, and calling an empty std::function would throw.
    if (onDeadlinesChanged)
        onDeadlinesChanged();
}

} // namespace tq
