// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/EcuMemoryMap.h"

#include <QtGlobal>

#include <array>

namespace tq {

class LogTable;

// The channels of a record, in the record's order.
inline constexpr int kChannelCount = LogChannelCount;
// Raw channel values of one record; -1 marks a channel the logger does not record.
using RawRecord = std::array<int, kChannelCount>;

// ECU models and boost ranges as the logger configuration stores them. The values before a
// read are 99, which decodes as "not a Corvel" and "normal boost".
inline constexpr int kEcuModelCorvel = 0;
inline constexpr int kBoostHigh = 1;
inline constexpr int kUnknownSetting = 99;

struct DecodeSettings {
    int logRate = 0; // records per second, above 0
    int ecuModel = kUnknownSetting;
    int boostRange = kUnknownSetting;
};

// Engineering value of one channel's raw value; an absent channel (-1) decodes as 0. Each
// value is the double nearest to the exact decimal result of the scaling: it is computed as
// one correctly rounded division of exact integers (3 x 0.2 gives exactly the double 0.6).
double decodeChannel(int channel, int raw, const DecodeSettings &settings);

// Time stamp of a record in seconds: recordNumber / logRate, the first record at 1/rate.
double logTimeOf(int recordNumber, int logRate);

// Fills row of a log table from a record: RecordNumber, LogTime and the ten channel fields
// (FR2 stays null). A blank record keeps its RecordNumber and LogTime and leaves every
// channel null.
void fillLogRow(LogTable &table, qsizetype row, int recordNumber, const RawRecord &raw, bool blank,
                const DecodeSettings &settings);

} // namespace tq
