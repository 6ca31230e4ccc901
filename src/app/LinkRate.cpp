// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LinkRate.h"

namespace tq {

namespace {
// Computes how many exchanges a second a serial line permits, and words a hint when the measured
// rate falls well short of that.
constexpr int kRequestBytes = 5;
constexpr int kBitsPerByte = 10;
constexpr double kSlowShare = 0.6;
} // namespace

double lineExchangeRate(int baud, int recordSize)
{
    if (baud <= 0 || recordSize <= 0)
        return 0.0;
    // 19200 baud with 15-byte records gives 1920 bytes a second over 20 bytes, or 96 exchanges;
    // slowLinkHint then speaks up below 57.6.
    return double(baud) / kBitsPerByte / double(kRequestBytes + recordSize);
}

QString slowLinkHint(double exchangesPerSecond, int baud, int recordSize)
{
    const double line = lineExchangeRate(baud, recordSize);
    if (line <= 0 || exchangesPerSecond <= 0 || exchangesPerSecond >= kSlowShare * line)
        return QString();
    return QStringLiteral("only %1 % of the %2/s that %3 baud allows: the serial adapter's "
                          "latency is the likely cause")
        .arg(qRound(100.0 * exchangesPerSecond / line))
        .arg(line, 0, 'f', 1)
        .arg(baud);
}

} // namespace tq
