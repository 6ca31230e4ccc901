// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeEcu.h"

namespace tq {

// Plays the part of the ECU behind a fake serial port, answering five-byte requests from a memory
// map and a list of records. The constructor fills in the default settings; answer picks the reply
// by the first byte, and reply adds the timing. The enable cells 4048 to 4057 decide through
// recordSize how long a filler record is.
FakeEcu::FakeEcu()
{
    for (quint16 loc = 4048; loc <= 4057; ++loc)
        memory[loc] = 1;
    memory[4033] = 1; // ECU model
    memory[4034] = 0; // boost range
    memory[4036] = 5; // log rate
    memory[3216] = 3;
    memory[3217] = 1;
    memory[3218] = 0;
    memory[3219] = 7;
}

int FakeEcu::recordSize() const
{
    int size = 0;
    // Location 4053 stands for two bytes, the others for one, so the default settings give 11.
    for (quint16 loc = 4048; loc <= 4057; ++loc) {
        if (memory.value(loc) == 1)
            size += loc == 4053 ? 2 : 1;
    }
    return size;
}

FakeReply FakeEcu::reply(const QByteArray &bytes) const
{
    if (!splitReplies)
        return {{bytes, latencyMs}};
    FakeReply r;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        r.append({bytes.mid(i, 1), i == 0 ? latencyMs : 1});
    return r;
}

FakeReply FakeEcu::answer(const QByteArray &request)
{
    if (request.size() < 5)
        return {};
    const quint8 command = quint8(request[0]);
    const auto record = [this](int index) {
        return index < records.size() ? records.at(index) : QByteArray(recordSize(), '\xFF');
    };
    switch (command) {
    case 0x41:
        position = 1;
        return reply(record(0));
    case 0x42:
        return reply(record(position++));
    case 0x40:
        records.clear();
        position = 0;
        return reply(QByteArray("\x00\x00", 2));
    case 0x11:
    case 0x13:
        return {}; // stream commands are not answered
    default:
        break;
    }
    if (command & 0x40)
        return {};
    // The low byte comes first: D0 0F is location 0x0FD0, or 4048.
    const quint16 location = quint16(quint8(request[1]) | quint8(request[2]) << 8);
    quint16 value = quint16(quint8(request[3]) | quint8(request[4]) << 8);
    if (command & 0x20) {
        memory[location] = value;
        // Memory already holds the right value; just the echo is off by one.
        if (badEcho.contains(location))
            value = quint16(value + 1);
    } else {
        value = memory.value(location);
    }
    const char bytes[2] = {char(value & 0xFF), char(value >> 8)};
    return reply(QByteArray(bytes, 2));
}

} // namespace tq
