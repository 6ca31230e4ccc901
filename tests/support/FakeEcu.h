// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/FakeSerialPort.h"

#include <QHash>

namespace tq {

// A scripted ECU for FakeSerialPort: a memory map read and written by the memory commands, and
// a logger that serves the given records one per request (all 0xFF past the end) and erases.
// Tests change its members freely between requests.
class FakeEcu {
public:
    FakeEcu(); // all ten channels enabled, rate 5, model 1, boost range 0, id 3.1.0.7

    QHash<quint16, quint16> memory; // one map for all memory types
    QList<QByteArray> records;
    int position = 0;          // the next record a "next" command serves
    int latencyMs = 0;         // delay before every reply
    bool splitReplies = false; // every reply arrives one byte at a time
    // Locations whose write echo is wrong (the stored value is echoed plus one).
    QList<quint16> badEcho;

    // Bytes of a record with the current channel enables (4048 to 4057).
    int recordSize() const;
    FakeReply answer(const QByteArray &request);
    FakeSerialPort::Responder responder()
    {
        return [this](const QByteArray &request) { return answer(request); };
    }

private:
    FakeReply reply(const QByteArray &bytes) const;
};

} // namespace tq
