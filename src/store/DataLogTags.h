// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// Building blocks shared by the writer and the reader of the .TLG format.
namespace tq::tlg {

enum Tag : std::uint8_t {
    EndOfList = 0x00,
    ListBegin = 0x01,
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Extended = 0x05,
    ShortString = 0x06,
    False = 0x08,
    True = 0x09,
    LongString = 0x0C,
    WideString = 0x12,
    Int64 = 0x13,
    Utf8String = 0x14,
};

inline constexpr char kSignature[4] = {'T', 'P', 'F', '0'};

// From which version on the file carries each part.
inline constexpr int kIndexDefsSince = 200;
inline constexpr int kRowListsSince = 230;
inline constexpr int kNullFlagsSince = 249;
inline constexpr int kFieldKindSince = 250;
inline constexpr int kDefaultExpressionSince = 251;
inline constexpr int kVersionlessFile = 100;

// Row change status values.
inline constexpr int kStatusDeleted = 3;

// How a field's value is written and read.
enum class ValueKind : std::uint8_t { Integer, Boolean, Float, LargeInt, Currency, DateTime, Text };

inline QString invalidStreamFormat() { return QStringLiteral("Invalid stream format"); }
inline QString streamReadError() { return QStringLiteral("Stream read error"); }
inline QString invalidPropertyValue() { return QStringLiteral("Invalid property value"); }

} // namespace tq::tlg
