// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <span>

namespace tq::frames {

// The bytes of the link's frames, free of I/O: requests out, replies, records and gauge
// packets in.

// A request: a command byte and two 2-byte words. It goes out as those three parts.
struct Request {
    std::array<char, 5> bytes{};
    QByteArrayView command() const { return QByteArrayView(bytes.data(), 1); }
    QByteArrayView firstWord() const { return QByteArrayView(bytes.data() + 1, 2); }
    QByteArrayView secondWord() const { return QByteArrayView(bytes.data() + 3, 2); }
};

// A memory read or write: the location and the value, each low byte first.
Request memoryRequest(quint8 command, quint16 location, quint16 value);
// A logger command: the command byte, then each word as 0 and the command byte again.
Request logRequest(quint8 command);
// The 2-byte reply of a memory read or write: low byte first.
quint16 replyValue(quint8 low, quint8 high);

// The 11 gauge words from a gauge packet's payload; bytes it lacks read as 0.
void decodeGauges(QByteArrayView packet, std::span<quint16, 11> words);

// A log record, by the channels present (1 = in the record) among the first count: each
// channel's value high byte first, in channel order; a channel not present reads 0, and so
// does a byte the record lacks. Returns the bytes the layout takes.
int decodeRecord(QByteArrayView record, std::span<const quint8> present, std::span<quint16> values);
// A record whose every byte of the layout (used of them) is FF: a blank one.
bool recordBlank(QByteArrayView record, int used);

} // namespace tq::frames
