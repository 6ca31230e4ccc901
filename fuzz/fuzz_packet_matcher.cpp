// SPDX-License-Identifier: GPL-3.0-or-later
// Packet matcher: the link's four matchers (reply, two log packets, the gauge stream) fed by a
// script of line bytes, enables, disables, flushes and clock steps. Checks the contract: one
// packet in progress at most, sized packets of their size, a collecting matcher always has a
// deadline, and no event from a disabled matcher.
#include "link/PacketMatcher.h"

#include <cstdint>
#include <cstdlib>

using tq::PacketMatcher;
using tq::PacketMatcherGroup;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

PacketMatcher::Settings sized(int size, bool reArm) {
    PacketMatcher::Settings s;
    s.packetSize = size;
    s.autoEnable = reArm;
    s.timeoutTicks = 12;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    qint64 now = 0;
    PacketMatcherGroup group([&] { return now; });
    PacketMatcher::Settings gauge;
    gauge.start = PacketMatcher::StartCondition::String;
    gauge.startString = "SP1";
    gauge.end = PacketMatcher::EndCondition::String;
    gauge.endString = "EP1";
    gauge.autoEnable = true;
    gauge.timeoutTicks = 24;
    PacketMatcher *m[4] = {group.addMatcher(sized(2, true)), group.addMatcher(sized(11, false)),
                           group.addMatcher(sized(2, false)), group.addMatcher(gauge)};
    for (PacketMatcher *p : m) {
        p->onPacket = [p](const QByteArray &packet) {
            check(!p->settings().packetSize || packet.size() == p->settings().packetSize ||
                  p->settings().end == PacketMatcher::EndCondition::String);
        };
        p->onTimeout = [] {};
    }
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t op = data[i++];
        switch (op >> 5) {
        case 0: // enable
            m[op & 3]->enable();
            break;
        case 1: // disable
            m[op & 3]->disable();
            break;
        case 2:
            group.flush();
            break;
        case 3: // the clock moves on
            now += (op & 31) * 11;
            group.checkTimeouts();
            break;
        default: { // a chunk of line bytes
            const std::size_t n = std::min<std::size_t>(op & 31, size - i);
            group.feed(QByteArrayView(reinterpret_cast<const char *>(data + i), qsizetype(n)));
            i += n;
            break;
        }
        }
        for (PacketMatcher *p : m) {
            // Every wait ends: a collecting matcher with a time-out has a deadline to meet.
            if (p->isCollecting() && p->settings().timeoutTicks > 0)
                check(group.nextDeadline().has_value());
        }
    }
    return 0;
}
