// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Extended80.h"

#include <bit>
#include <limits>

namespace tq {

namespace {

// Converts between the 10-byte extended format and double or 64-bit integers using integer bit
// operations alone. Writing normalises the value and hands significand, biased exponent and sign
// to store(); reading goes through decode(), whose normalised result is then narrowed by
// roundShiftRight(). No state is kept between calls.
constexpr int kBias = 16383;
constexpr std::uint64_t kTopBit = std::uint64_t(1) << 63;
constexpr std::uint64_t kMantissaMask = (std::uint64_t(1) << 52) - 1;

// Writes exactly ten bytes, lowest first, whatever the host's byte order. The exponent is already
// biased and must fit in 15 bits, since bit 15 holds the sign.
void store(std::uint8_t *out, std::uint64_t significand, unsigned exponent, bool negative)
{
    for (int i = 0; i < 8; ++i)
        out[i] = std::uint8_t(significand >> (8 * i));
    const unsigned top = exponent | (negative ? 0x8000u : 0u);
    out[8] = std::uint8_t(top);
    out[9] = std::uint8_t(top >> 8);
}

// A decoded extended value; finite non-zero values are significand * 2^exponent with the
// significand's top bit set.
struct Decoded {
    enum Kind { Zero, Finite, Infinity, NaN } kind = Zero;
    bool negative = false;
    std::uint64_t significand = 0;
    int exponent = 0;
};

Decoded decode(const std::uint8_t *in)
{
    Decoded d;
    std::uint64_t sig = 0;
    for (int i = 7; i >= 0; --i)
        sig = (sig << 8) | in[i];
    const unsigned top = unsigned(in[8]) | (unsigned(in[9]) << 8);
    const int biased = int(top & 0x7FFFu);
    d.negative = (top & 0x8000u) != 0;
    d.significand = sig;
    if (biased == 0x7FFF) {
        // The explicit top bit is ignored here, so only the lower 63 bits tell infinity from NaN.
        d.kind = (sig & ~kTopBit) == 0 ? Decoded::Infinity : Decoded::NaN;
        return d;
    }
    // A zero significand is zero whatever the exponent, and it must leave here because a shift by
    // 64 below would be undefined. The sign is already set, so -0 survives.
    if (sig == 0)
        return d;
    // Denormals (biased exponent 0) share the exponent of the smallest normal.
    const int shift = std::countl_zero(sig);
    d.kind = Decoded::Finite;
    d.significand = sig << shift;
    // The bias and the 63 bits below the top bit come off, as does the normalising shift. For 1.0,
    // 16383 - 16383 - 63 - 0 = -63, and 2^63 * 2^-63 = 1.
    d.exponent = (biased == 0 ? 1 : biased) - kBias - 63 - shift;
    return d;
}

// value >> shift, rounded to nearest with ties to even.
std::uint64_t roundShiftRight(std::uint64_t value, int shift)
{
    if (shift <= 0)
        return value;
    // Even the largest 64-bit value is then less than half a unit, so it rounds to 0.
    if (shift > 64)
        return 0;
    // Shifting a 64-bit value by 64 is undefined in C++, so that case is spelled out.
    const std::uint64_t quotient = shift == 64 ? 0 : value >> shift;
    const std::uint64_t rest = shift == 64 ? value : value & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (quotient & 1u)))
        return quotient + 1;
    return quotient;
}

} // namespace

void doubleToExtended80Special(double value, std::uint8_t *out)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = int((bits >> 52) & 0x7FF);
    const std::uint64_t mantissa = bits & kMantissaMask;
    if (biased == 0x7FF) // infinity, or NaN with its payload and quiet bit kept in place
        return store(out, kTopBit | (mantissa << 11), 0x7FFF, negative);
    if (biased == 0) {
        if (mantissa == 0)
            return store(out, 0, 0, negative);
        // Subnormal double: normalise, the extended range holds it as a normal number.
        const int shift = std::countl_zero(mantissa);
        // For the smallest subnormal, 2^-1074, the mantissa is 1 and the shift 63, giving 16383 +
        // 63 - 1074 - 63 = 15309, which is 16383 - 1074.
        return store(out, mantissa << shift, unsigned(kBias + 63 - 1074 - shift), negative);
    }
    store(out, kTopBit | (mantissa << 11), unsigned(biased - 1023 + kBias), negative);
}

Extended80 doubleToExtended80(double value)
{
    Extended80 e;
    doubleToExtended80(value, e.data());
    return e;
}

double extended80ToDoubleSpecial(const std::uint8_t *in)
{
    const Decoded d = decode(in);
    const std::uint64_t sign = d.negative ? kTopBit : 0;
    switch (d.kind) {
    case Decoded::Zero:
        return std::bit_cast<double>(sign);
    case Decoded::Infinity:
        return std::bit_cast<double>(sign | (std::uint64_t(0x7FF) << 52));
    case Decoded::NaN: {
        std::uint64_t payload = (d.significand >> 11) & kMantissaMask;
        // A zero payload would encode infinity instead of NaN.
        if (payload == 0)
            payload = std::uint64_t(1) << 51; // the payload did not fit: a quiet NaN
        return std::bit_cast<double>(sign | (std::uint64_t(0x7FF) << 52) | payload);
    }
    case Decoded::Finite:
        break;
    }
    // The exponent of the leading bit, as a double counts it.
    int unbiased = d.exponent + 63;
    const std::uint64_t inf = sign | (std::uint64_t(0x7FF) << 52);
    if (unbiased > 1023)
        return std::bit_cast<double>(inf);
    if (unbiased >= -1022) {
        std::uint64_t mantissa = roundShiftRight(d.significand, 11);
        // Rounding 64 bits to 53 can carry out of an all-ones significand, so it is halved and the
        // exponent raised, possibly to infinity.
        if (mantissa == (std::uint64_t(1) << 53)) {
            mantissa >>= 1;
            if (++unbiased > 1023)
                return std::bit_cast<double>(inf);
        }
        return std::bit_cast<double>(sign | (std::uint64_t(unbiased + 1023) << 52) |
                                     (mantissa & kMantissaMask));
    }
    // Subnormal result; rounding up to 2^52 lands on the smallest normal, which the same
    // bit pattern encodes.
    return std::bit_cast<double>(sign | roundShiftRight(d.significand, -unbiased - 1011));
}

void int64ToExtended80(std::int64_t value, std::uint8_t *out)
{
    if (value == 0)
        return store(out, 0, 0, false);
    const bool negative = value < 0;
    // Negating as unsigned also works for the minimum, whose magnitude 2^63 has no signed
    // counterpart.
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
    const int shift = std::countl_zero(magnitude);
    store(out, magnitude << shift, unsigned(kBias + 63 - shift), negative);
}

// Rounds to nearest, ties to even (2.5 gives 2, 3.5 gives 4). Out-of-range values clamp to the
// nearer limit and NaN gives 0.
std::int64_t extended80ToInt64(const std::uint8_t *in)
{
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    const Decoded d = decode(in);
    switch (d.kind) {
    case Decoded::Zero:
    case Decoded::NaN:
        return 0;
    case Decoded::Infinity:
        return d.negative ? lo : hi;
    case Decoded::Finite:
        break;
    }
    if (d.exponent >= 0) // at least 2^63
        return d.negative ? lo : hi;
    const std::uint64_t magnitude = roundShiftRight(d.significand, -d.exponent);
    // Rounding can still reach 2^63, as for 2^63 - 0.5. Past this check the magnitude fits, so the
    // cast and negation cannot overflow.
    if (magnitude >= kTopBit)
        return d.negative ? lo : hi;
    return d.negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
}

} // namespace tq
