// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace tq {

// The ECU's memory as the link, the core, the command-line tool and the windows address it:
// where the logger configuration and the identification are, and how a log record is laid
// out. The virtual ECU keeps its own copy on purpose, so that it checks this one.

// Logger memory in bytes, which bounds the logging time and the records of a download.
inline constexpr int LoggerCapacityBytes = 53119;

// ECU memory locations (all on-board 8-bit memory).
namespace loc {
// The logger configuration.
inline constexpr int EcuModel = 4033;
inline constexpr int BoostRange = 4034;
inline constexpr int StartRpm = 4035; // index n = n x 50 rpm
inline constexpr int LogRate = 4036;  // records per second, 0 = no logger
inline constexpr int StopRpm = 4037;
inline constexpr int StopCount = 4038;          // samples of delay before stopping
inline constexpr int FirstChannelEnable = 4048; // channel c's enable at 4048 + c; 1 = logged
// The identification the ECU-manager mode reads: the unit type, its features and two more
// parts, shown together as "a.b.c.d".
inline constexpr int Identification = 3216;
inline constexpr int IdentificationParts = 4;
} // namespace loc

// A log record holds the enabled channels in channel order, each in its bytes; a channel of
// two bytes sends its high byte first.
inline constexpr int LogChannelCount = 10;
// Bytes of each channel in a record: injector time (channel 5) takes two.
inline constexpr std::array<int, LogChannelCount> kLogChannelBytes = {1, 1, 1, 1, 1, 2, 1, 1, 1, 1};

constexpr int logChannelBytes(int channel)
{
    return channel >= 0 && channel < LogChannelCount ? kLogChannelBytes[std::size_t(channel)] : 0;
}

constexpr int channelEnableLocation(int channel)
{
    return loc::FirstChannelEnable + channel;
}

constexpr bool isChannelEnableLocation(int location)
{
    return location >= loc::FirstChannelEnable &&
           location < loc::FirstChannelEnable + LogChannelCount;
}

// Bytes a record takes for the channels set in enabledMask (bit c = channel c).
constexpr int recordBytesFor(unsigned enabledMask)
{
    int bytes = 0;
    for (int c = 0; c < LogChannelCount; ++c) {
        if (enabledMask & (1u << c))
            bytes += logChannelBytes(c);
    }
    return bytes;
}

inline constexpr unsigned AllLogChannels = (1u << LogChannelCount) - 1;

} // namespace tq
