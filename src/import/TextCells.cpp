// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/TextCells.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tq::text {

bool isBlank(const char *b, const char *e)
{
    for (; b < e; ++b) {
        if (*b != ' ' && *b != '\t')
            return false;
    }
    return true;
}

void trim(const char *&b, const char *&e)
{
    while (b < e && (*b == ' ' || *b == '\t'))
        ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t'))
        --e;
}

// Powers of ten that doubles hold exactly: a mantissa below 2^53 multiplied or divided by one
// of them is correctly rounded in one operation.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number: [sign] digits [decimal point digits] [e [sign] digits], the integer digits
// optionally in groups of three after a first group of one to three, separated by the other
// one of "." and ",". Surrounding blanks are ignored; nothing else is accepted.
Number parseNumber(const char *b, const char *e, char decimalPoint, double &out, int power10)
{
    trim(b, e);
    if (b == e)
        return Number::Empty;
    const char group = decimalPoint == '.' ? ',' : '.';
    const char *p = b;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    int significant = 0; // digits in the mantissa, leading zeros not counted
    bool exact = true;   // every digit went into the mantissa
    bool anyDigit = false;
    bool grouped = false;
    int run = 0; // digits since the last group separator
    const auto digit = [&](char c) {
        const unsigned d = unsigned(c - '0');
        if (mantissa == 0 && d == 0)
            return;
        if (significant < 19) {
            mantissa = mantissa * 10 + d;
            ++significant;
        } else {
            exact = false;
        }
    };
    for (; p < e; ++p) {
        if (*p >= '0' && *p <= '9') {
            digit(*p);
            anyDigit = true;
            ++run;
        } else if (*p == group) {
            if (!anyDigit || (grouped ? run != 3 : run > 3))
                return Number::Bad;
            grouped = true;
            run = 0;
        } else {
            break;
        }
    }
    if (grouped && run != 3)
        return Number::Bad;
    int scale = 0; // digits after the decimal point that went into the mantissa
    if (p < e && *p == decimalPoint) {
        for (++p; p < e && *p >= '0' && *p <= '9'; ++p) {
            anyDigit = true;
            if (significant < 19) {
                digit(*p);
                ++scale;
            } else if (*p != '0') {
                exact = false;
            }
        }
    }
    if (!anyDigit)
        return Number::Bad;
    int exponent = 0;
    const char *mantissaEnd = p;
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExp = false;
        if (p < e && (*p == '+' || *p == '-')) {
            negativeExp = *p == '-';
            ++p;
        }
        if (p == e || *p < '0' || *p > '9')
            return Number::Bad;
        for (; p < e && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 100000);
        if (negativeExp)
            exponent = -exponent;
    }
    if (p != e)
        return Number::Bad;

    exponent += power10;
    const int power = exponent - scale;
    if (exact && mantissa <= (std::uint64_t(1) << 53) && power >= -22 && power <= 22) {
        const double m = double(mantissa);
        const double v = power >= 0 ? m * kPow10[power] : m / kPow10[-power];
        out = negative ? -v : v;
        return Number::Ok;
    }
    // The rare long or scaled number: the correctly rounding library reader on a clean copy.
    char buf[128];
    std::size_t n = 0;
    for (const char *q = b; q < mantissaEnd; ++q) {
        if (*q == group)
            continue;
        if (n + 1 >= sizeof buf)
            return Number::Bad;
        buf[n++] = *q == decimalPoint ? '.' : *q;
    }
    // The exponent as read (at most six digits), with the scale added.
    if (n + 12 >= sizeof buf)
        return Number::Bad;
    buf[n++] = 'e';
    n = std::size_t(std::to_chars(buf + n, buf + sizeof buf, exponent).ptr - buf);
    const char *first = buf[0] == '+' ? buf + 1 : buf;
    const auto res = std::from_chars(first, buf + n, out);
    if (res.ec == std::errc::result_out_of_range)
        return Number::OutOfRange;
    if (res.ec != std::errc() || res.ptr != buf + n)
        return Number::Bad;
    return std::isfinite(out) ? Number::Ok : Number::OutOfRange;
}

bool isNumberish(const char *b, const char *e)
{
    trim(b, e);
    bool digit = false;
    for (; b < e; ++b) {
        const char c = *b;
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != ',' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return false;
    }
    return digit;
}

// Evidence of the decimal point in one number-like cell: +1 for ".", -1 for ",", 0 when the
// cell cannot tell ("1,500" is 1500 or 1.5).
int decimalVote(const char *b, const char *e)
{
    trim(b, e);
    if (!isNumberish(b, e))
        return 0;
    const char *lastDot = nullptr, *lastComma = nullptr;
    int dots = 0, commas = 0;
    for (const char *p = b; p < e; ++p) {
        if (*p == '.') {
            lastDot = p;
            ++dots;
        } else if (*p == ',') {
            lastComma = p;
            ++commas;
        }
    }
    if (dots && commas)
        return lastDot > lastComma ? 1 : -1;
    if (!dots && !commas)
        return 0;
    const char sep = dots ? '.' : ',';
    const int vote = dots ? 1 : -1;
    if (dots + commas > 1)
        return -vote; // repeated: a thousands separator
    const char *at = dots ? lastDot : lastComma;
    // Not a thousands separator: no digit or more than three before it, a lone 0 before it,
    // or not three digits after it.
    const char *q = at;
    int before = 0;
    while (q > b && q[-1] >= '0' && q[-1] <= '9') {
        --q;
        ++before;
    }
    int after = 0;
    for (const char *r = at + 1; r < e && *r >= '0' && *r <= '9'; ++r)
        ++after;
    const bool exponent = std::find_if(at, e, [](char c) { return c == 'e' || c == 'E'; }) != e;
    if (before == 0 || before > 3 || (before == 1 && at[-1] == '0') || after != 3 || exponent)
        return vote;
    (void)sep;
    return 0;
}

} // namespace tq::text
