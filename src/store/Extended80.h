// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tq {

// The 80-bit extended float of log files: 64-bit significand with an explicit integer bit,
// 15-bit exponent biased by 16383, sign; stored little-endian in 10 bytes. The conversions are
// done on integers so that they behave the same on every platform and compiler (long double is
// not 80 bits everywhere).
using Extended80 = std::array<std::uint8_t, 10>;

// Exact: every double, including subnormals, infinities and NaN payloads, widens losslessly.
// Inline for the normal numbers a log holds (a save converts millions of them); zeros,
// subnormals, infinities and NaNs take the out-of-line path.
void doubleToExtended80Special(double value, std::uint8_t *out);
inline void doubleToExtended80(double value, std::uint8_t *out)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const unsigned biased = unsigned(bits >> 52) & 0x7FFu;
    if (biased == 0 || biased == 0x7FF) {
        doubleToExtended80Special(value, out);
        return;
    }
    const std::uint64_t significand =
        (std::uint64_t(1) << 63) | ((bits & ((std::uint64_t(1) << 52) - 1)) << 11);
    for (int i = 0; i < 8; ++i)
        out[i] = std::uint8_t(significand >> (8 * i));
    const unsigned top = (biased - 1023 + 16383) | ((bits >> 63) != 0 ? 0x8000u : 0u);
    out[8] = std::uint8_t(top);
    out[9] = std::uint8_t(top >> 8);
}
Extended80 doubleToExtended80(double value);

// Rounds to nearest, ties to even, when the value has more precision or range than a double;
// too large gives an infinity, too small a (signed) zero. Unnormal and pseudo-denormal
// encodings are read by their value. Inline for what a widened double looks like (normalised,
// in range, the low 11 bits clear: a load converts millions of them); the rest out of line.
double extended80ToDoubleSpecial(const std::uint8_t *in);
inline double extended80ToDouble(const std::uint8_t *in)
{
    std::uint64_t sig = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&sig, in, 8); // one load, where the loop below stays a loop of bytes
    } else {
        for (int i = 7; i >= 0; --i)
            sig = (sig << 8) | in[i];
    }
    const unsigned top = unsigned(in[8]) | (unsigned(in[9]) << 8);
    const unsigned biased = top & 0x7FFFu;
    constexpr unsigned kBias = 16383;
    if ((sig >> 63) && (sig & 0x7FF) == 0 && biased >= kBias - 1022 && biased <= kBias + 1023) {
        return std::bit_cast<double>((std::uint64_t(top >> 15) << 63) |
                                     (std::uint64_t(biased - (kBias - 1023)) << 52) |
                                     ((sig >> 11) & ((std::uint64_t(1) << 52) - 1)));
    }
    return extended80ToDoubleSpecial(in);
}

// 64-bit integers widen exactly too (the significand has 64 bits).
void int64ToExtended80(std::int64_t value, std::uint8_t *out);
// Rounds to the nearest integer (ties to even) and saturates; NaN gives 0.
std::int64_t extended80ToInt64(const std::uint8_t *in);

} // namespace tq
