// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LinkFrames.h"

#include "link/EcuMemoryMap.h"

#include <algorithm>

namespace tq::frames {

// Translates between numbers and the link's frames, keeping no state between calls. Requests and
// memory replies put the low byte first (location 4033, 0x0FC1, goes out as C1 0F), while gauge
// words and record channels put the high byte first. The length decodeRecord returns can serve as
// recordBlank's used.
Request memoryRequest(quint8 command, quint16 location, quint16 value)
{
    return {{char(command), char(location & 0xFF), char(location >> 8), char(value & 0xFF),
             char(value >> 8)}};
}

Request logRequest(quint8 command)
{
    const char c = char(command);
    return {{c, 0, c, 0, c}};
}

quint16 replyValue(quint8 low, quint8 high)
{
    return quint16(low + 256 * high);
}

void decodeGauges(QByteArrayView packet, std::span<quint16, 11> words)
{
    const auto b = [&packet](int i) -> quint16 {
        return i < packet.size() ? quint8(packet[i]) : 0;
    };
    words[0] = quint16(b(0) << 8 | b(1));
    words[1] = quint16(b(2) << 8 | b(3));
    words[2] = quint16(b(4) << 8 | b(5));
    for (int i = 3; i <= 7; ++i)
        words[std::size_t(i)] = b(i + 3);
    // Words 3 to 7 took bytes 6 to 10, so this pair starts at 11; 15 bytes fill all the words.
    words[8] = quint16(b(11) << 8 | b(12));
    words[9] = b(13);
    words[10] = b(14);
}

int decodeRecord(QByteArrayView record, std::span<const quint8> present, std::span<quint16> values)
{
    // A byte the layout expects but the record lacks (enables that disagree with the learned
    // size) reads as 0 rather than past the end of the record.
    const auto byteAt = [&record](int i) -> quint16 {
        return i < record.size() ? quint8(record[i]) : 0;
    };
    std::fill(values.begin(), values.end(), quint16(0));
    int position = 0;
    const int channels =
        int(std::min({present.size(), values.size(), std::size_t(LogChannelCount)}));
    for (int c = 0; c < channels; ++c) {
        // An absent channel takes no bytes, so position stays put.
        if (present[std::size_t(c)] != 1)
            continue;
        quint16 value = 0; // high byte first
        // With only channels 4 and 5 present, bytes 0A 01 2C give 10 and 300, and position ends at
        // 3.
        for (int i = 0; i < logChannelBytes(c); ++i)
            value = quint16(value * 256 + byteAt(position++));
        values[std::size_t(c)] = value;
    }
    return position;
}

bool recordBlank(QByteArrayView record, int used)
{
    // A record shorter than used is not blank; with used 0 the result is true.
    for (int i = 0; i < used; ++i) {
        if (i >= record.size() || quint8(record[i]) != 0xFF)
            return false;
    }
    return true;
}

} // namespace tq::frames
