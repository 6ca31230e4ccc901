// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ChannelDecoding.h"

#include "store/LogTable.h"

namespace tq {

namespace {
// Field of each channel, in channel order.
constexpr std::array<int, kChannelCount> kChannelField = {
    LogTable::RPM,      LogTable::Pressure, LogTable::FR1,   LogTable::IgnTiming,
    LogTable::TPS,      LogTable::InjMS,    LogTable::BatVolts, LogTable::WTemp,
    LogTable::ATemp,    LogTable::StagedInj,
};
} // namespace

// The case numbers follow channel order, the same order as kChannelField, so a channel added or
// moved must change in both places.
double decodeChannel(int channel, int raw, const DecodeSettings &s)
{
    // Tested before any scaling, because the offsets and factors would turn the marker -1 into a
    // reading, such as -50 for channel 0.
    if (raw < 0)
        return 0.0;
    // Widened before the products below: v - 117 above 11621 times 184783 would overflow 32 bits.
    const auto v = static_cast<long long>(raw);
    const bool corvel = s.ecuModel == kEcuModelCorvel;
    switch (channel) {
    case 0: return double(v * 50);
    // Raw 150 gives 200 with a Corvel on high boost and 50 in every other case.
    case 1: return double(corvel && s.boostRange == kBoostHigh ? 2 * v - 100 : v - 100);
    case 2: return double(v) / 10.0;  // v / 10
    case 3: return double(v) / 5.0;   // v x 0.2
    case 4: return double(v);
    case 5: return double(v) / 500.0; // v x 0.002
    case 6: return double(v) / 10.0;
    case 7: return double(v - 20);
    // For a Corvel, raw 217 gives (100 x 184783 - 5500000) / 100000 = 129.783.
    case 8:
        // (v - 117) x 1.84783 - 55, as one exact numerator over 100000.
        return corvel ? double((v - 117) * 184783 - 5500000) / 100000.0 : double(v - 20);
    case 9: return double(v);
    default: return 0.0;
    }
}

double logTimeOf(int recordNumber, int logRate)
{
    return double(recordNumber) / double(logRate);
}

void fillLogRow(LogTable &table, qsizetype row, int recordNumber, const RawRecord &raw,
                bool blank, const DecodeSettings &settings)
{
    table.setInt(row, LogTable::RecordNumber, recordNumber);
    table.setFloat(row, LogTable::LogTime, logTimeOf(recordNumber, settings.logRate));
    // A blank record carries no measurement, and a channel the logger does not record has
    // none: they stay null, a gap and not a sample of zeros (set explicitly, as a repair may
    // rewrite a row that held values).
    for (int c = 0; c < kChannelCount; ++c) {
        const int field = kChannelField[std::size_t(c)];
        if (blank || raw[std::size_t(c)] < 0)
            table.setNull(row, field);
        else
            table.setFloat(row, field, decodeChannel(c, raw[std::size_t(c)], settings));
    }
}

} // namespace tq
