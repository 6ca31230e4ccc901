// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace tq {

// The 80-bit extended float of log files: 64-bit significand with an explicit integer bit,
// 15-bit exponent biased by 16383, sign; stored little-endian in 10 bytes. The conversions are
// done on integers so that they behave the same on every platform and compiler (long double is
// not 80 bits everywhere).
using Extended80 = std::array<std::uint8_t, 10>;

// Exact: every double, including subnormals, infinities and NaN payloads, widens losslessly.
void doubleToExtended80(double value, std::uint8_t *out);
Extended80 doubleToExtended80(double value);

// Rounds to nearest, ties to even, when the value has more precision or range than a double;
// too large gives an infinity, too small a (signed) zero. Unnormal and pseudo-denormal
// encodings are read by their value.
double extended80ToDouble(const std::uint8_t *in);

// 64-bit integers widen exactly too (the significand has 64 bits).
void int64ToExtended80(std::int64_t value, std::uint8_t *out);
// Rounds to the nearest integer (ties to even) and saturates; NaN gives 0.
std::int64_t extended80ToInt64(const std::uint8_t *in);

} // namespace tq
