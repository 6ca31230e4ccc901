// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/FormatPattern.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tq {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr unsigned long long kPow10Int[] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull};

// The significant digits of a positive finite value at 15 digits at most (correctly rounded,
// trailing zeros dropped): value ~ 0.d1d2...dn * 10^exp.
struct Digits {
    char d[24];
    int n = 0;
    int exp = 0;
};

// The exponent of a scientific text, from its 'e' to its end.
int exponentOf(const char *e, const char *end) {
    const bool negative = e + 1 < end && e[1] == '-';
    int v = 0;
    for (const char *p = e + 1; p < end; ++p) {
        if (*p >= '0' && *p <= '9')
            v = v * 10 + (*p - '0');
    }
    return negative ? -v : v;
}

// The digits and exponent of a scientific text, the point left out.
void readScientific(const char *text, const char *end, Digits &r) {
    r.n = 0;
    const char *p = text;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            r.d[r.n++] = *p;
    }
    r.exp = exponentOf(p, end) + 1;
}

// Powers of ten to 10^24 in 128 bits.
constexpr auto kPow10Wide = [] {
    std::array<unsigned __int128, 25> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// The 15-digit form of a positive value in [1e-7, 1e38), exactly: r / 10^k with 15 digits in r
// (k may be negative); false outside that range. The value is m * 2^-s with an
// integer m below 2^53 and -74 <= s <= 76, and m * 10^p or m * 2^-s fits 128 bits, so the
// integer part and the remainder are exact. A half rounds away from zero, as Qt's own 15-digit
// text does. (Outside the range no value lies exactly half way at the sixteenth digit.)
bool exactDigits15(double a, unsigned long long &r, int &k) {
    if (!(a >= 1e-7 && a < 1e38))
        return false;
    // a is normal here: its 52 stored bits, the hidden one, and 2^(e2 - 1) <= a < 2^e2.
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int e2 = int(bits >> 52) - 1022;
    const auto m = static_cast<unsigned __int128>((bits & ((1ull << 52) - 1)) | (1ull << 52));
    const int s = 53 - e2;
    // a * 10^p split into its integer part and whether its fraction is a half or more.
    const auto scaled = [m, s](int p, bool &up) {
        if (p >= 0) { // then s > 0: a < 10^15 < 2^50
            const unsigned __int128 n = m * kPow10Wide[std::size_t(p)];
            up = ((n >> (s - 1)) & 1) != 0;
            return static_cast<unsigned long long>(n >> s);
        }
        const unsigned __int128 num = s >= 0 ? m : m << -s;
        const unsigned __int128 den = kPow10Wide[std::size_t(-p)] << std::max(s, 0);
        up = 2 * (num % den) >= den;
        return static_cast<unsigned long long>(num / den);
    };
    // floor(log10 a) is that of 2^(e2 - 1) or one more.
    // (78913 / 2^18 is log10 2 to within 2e-7; the shift floors negative products too.)
    int p = 14 - (((e2 - 1) * 78913) >> 18);
    bool up = false;
    unsigned long long whole = scaled(p, up);
    if (whole >= kPow10Int[15])
        whole = scaled(--p, up);
    if (up && ++whole == kPow10Int[15]) { // 999... went up to 1000...
        whole = kPow10Int[14];
        --p;
    }
    r = whole;
    k = p;
    return true;
}

Digits digits15(double a) {
    Digits r;
    unsigned long long whole = 0;
    int k = 0;
    if (exactDigits15(a, whole, k)) {
        r.n = int(std::to_chars(r.d, r.d + sizeof r.d, whole).ptr - r.d);
        r.exp = r.n - k;
        while (r.n > 1 && r.d[r.n - 1] == '0')
            --r.n;
        return r;
    }
    // Far from 1: the shortest text that reads back as the value is within half a unit in the
    // last place of it. With at most 15 digits it is the 15-digit form itself: two decimals of
    // 15 digits lie further apart than that. With more, rounding its tail gives the same as
    // rounding the value whenever the tail is clearly off the half way point: a unit in the
    // last place is at most 22.2 units of the 17th digit. Near the half way point the exact
    // digits decide.
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    readScientific(buf, res.ptr, r);
    if (r.n > 15) {
        int tail = 0;
        for (int i = 15; i < r.n; ++i)
            tail = tail * 10 + (r.d[i] - '0');
        const int half = r.n == 16 ? 5 : 50;
        const int margin = r.n == 16 ? 2 : 12;
        // (Subnormal values are less precise than that bound: their digits are taken exact.)
        if (std::abs(tail - half) < margin || a < std::numeric_limits<double>::min()) {
            res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
            readScientific(buf, res.ptr, r);
        } else {
            r.n = 15;
            if (tail > half) {
                int i = 14;
                while (i >= 0 && r.d[i] == '9')
                    r.d[i--] = '0';
                if (i >= 0) {
                    ++r.d[i];
                } else { // 999... went up to 1000...
                    r.d[0] = '1';
                    ++r.exp;
                }
            }
        }
    }
    while (r.n > 1 && r.d[r.n - 1] == '0')
        --r.n;
    return r;
}

// Rounds a positive value to `decimals` places (half away from zero, on its 15-digit decimal
// form). Writes the integer digits without leading zeros (none for 0) and exactly `decimals`
// fraction digits. Returns whether the result is zero.
bool roundDecimals(double a, int decimals, char *intDigits, int &nInt, char *frac) {
    if (decimals <= 15) {
        const double s = a * kPow10[decimals];
        if (s < 1e15) {
            const double fl = double(static_cast<long long>(s)); // s >= 0: truncation floors
            const double part = s - fl;
            // Away from a half, the 15-digit form rounds the same as the binary value.
            if (std::fabs(part - 0.5) > s * 1e-14 + 1e-300) {
                const auto n = static_cast<unsigned long long>(fl) + (part > 0.5 ? 1u : 0u);
                const auto scale = kPow10Int[decimals];
                unsigned long long whole, rest;
                if (n <= 0xFFFFFFFFull && decimals <= 4) {
                    // Most values fit 32 bits and most patterns have few decimals: a division
                    // by a constant is a multiplication.
                    const auto n32 = std::uint32_t(n);
                    switch (decimals) {
                    case 0: whole = n32; break;
                    case 1: whole = n32 / 10u; break;
                    case 2: whole = n32 / 100u; break;
                    case 3: whole = n32 / 1000u; break;
                    default: whole = n32 / 10000u; break;
                    }
                    rest = n32 - std::uint32_t(whole) * std::uint32_t(scale);
                } else {
                    whole = n / scale;
                    rest = n % scale;
                }
                nInt = whole == 0
                           ? 0
                           : int(std::to_chars(intDigits, intDigits + 24, whole).ptr - intDigits);
                for (int i = decimals - 1; i >= 0; --i) {
                    frac[i] = char('0' + rest % 10);
                    rest /= 10;
                }
                if (nInt > 0)
                    return false;
                bool zero = nInt == 0;
                for (int i = 0; zero && i < decimals; ++i)
                    zero = frac[i] == '0';
                return zero;
            }
        }
    }
    // Slow path: round the 15 significant digits by hand.
    Digits dg = digits15(a);
    const int keep = dg.exp + decimals; // digits kept from the front
    char all[64];
    int nAll = 0;
    bool carry = false;
    if (keep < 0 || dg.n == 0) {
        nAll = 0;
    } else {
        for (int i = 0; i < keep && i < 48; ++i)
            all[nAll++] = i < dg.n ? dg.d[i] : '0';
        if (keep < dg.n && dg.d[keep] >= '5')
            carry = true;
    }
    // Lay out as integer part (length max(exp,0)) and fraction part (decimals).
    int intLen = std::max(dg.exp, 0);
    char num[80];
    int len = 0;
    if (dg.exp < 0) {
        for (int i = 0; i < std::min(-dg.exp, decimals); ++i)
            num[len++] = '0';
    }
    for (int i = 0; i < nAll && len < 72; ++i)
        num[len++] = all[i];
    while (len < intLen + decimals && len < 72)
        num[len++] = '0';
    if (carry) {
        int i = len - 1;
        while (i >= 0 && num[i] == '9')
            num[i--] = '0';
        if (i >= 0) {
            ++num[i];
        } else {
            std::memmove(num + 1, num, std::size_t(len));
            num[0] = '1';
            ++len;
            ++intLen;
        }
    }
    int start = 0;
    while (start < intLen && num[start] == '0')
        ++start;
    nInt = intLen - start;
    std::memcpy(intDigits, num + start, std::size_t(nInt));
    std::memcpy(frac, num + intLen, std::size_t(decimals));
    bool zero = nInt == 0;
    for (int i = 0; zero && i < decimals; ++i)
        zero = frac[i] == '0';
    return zero;
}

void appendAscii(std::u16string &out, const char *p, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(char16_t(p[i]));
}

} // namespace

char16_t localeChar(const QString &s, char16_t fallback) {
    return s.isEmpty() ? fallback : s.at(0).unicode();
}

NumberFormat::NumberFormat(QStringView pattern, const QLocale &locale)
    : m_decimalPoint(localeChar(locale.decimalPoint(), u'.')),
      m_group(reinterpret_cast<const char16_t *>(locale.groupSeparator().utf16()),
              std::size_t(locale.groupSeparator().size())) {
    if (pattern.isEmpty())
        return;
    const auto parts = pattern.split(u';');
    for (qsizetype i = 0; i < parts.size() && i < 3; ++i) {
        Section s;
        bool afterPoint = false;
        int firstZero = -1;
        for (QChar qc : parts[i]) {
            const char16_t c = qc.unicode();
            if ((c == u'0' || c == u'#') && !afterPoint) {
                if (c == u'0' && firstZero < 0)
                    firstZero = s.intPlaceholders;
                ++s.intPlaceholders;
                s.tokens.push_back(char16_t(Token::IntDigit));
            } else if (c == u'0' || c == u'#') {
                ++s.decimals;
                if (c == u'0')
                    s.minDecimals = s.decimals;
                s.tokens.push_back(char16_t(Token::FracDigit));
            } else if (c == u'.' && !afterPoint) {
                afterPoint = true;
                s.tokens.push_back(char16_t(Token::Point));
            } else if (c == u',') {
                if (!afterPoint)
                    s.grouping = true;
            } else {
                s.tokens.push_back(c);
            }
        }
        s.minIntDigits = firstZero < 0 ? 0 : s.intPlaceholders - firstZero;
        s.simple = true;
        for (std::size_t k = 0; k < s.tokens.size(); ++k) {
            const char16_t t = s.tokens[k];
            const bool intPart = k < std::size_t(s.intPlaceholders);
            s.simple = s.simple &&
                       (intPart                               ? t == char16_t(Token::IntDigit)
                        : k == std::size_t(s.intPlaceholders) ? t == char16_t(Token::Point)
                                                              : t == char16_t(Token::FracDigit));
        }
        s.simple = s.simple && s.intPlaceholders > 0;
        // Forty decimals at most; the zeros that ask for more must not ask to show more, or
        // the digits written would run past the rounded ones.
        s.decimals = std::min(s.decimals, 40);
        s.minDecimals = std::min(s.minDecimals, s.decimals);
        m_sections.push_back(std::move(s));
    }
    // Only empty sections: as if there were no pattern.
    bool any = false;
    for (const Section &s : m_sections)
        any = any || !s.tokens.empty();
    if (!any)
        m_sections.clear();
}

void NumberFormat::render(const Section &s, const char *intDigits, int nInt, const char *frac,
                          bool minus, std::u16string &out) const {
    const int width = std::max(nInt, s.minIntDigits);
    if (s.simple && width < 40 && m_group.size() <= 4) {
        // Digits, groups, point, decimals: laid out in one go.
        char16_t buf[256];
        int k = 0;
        if (minus)
            buf[k++] = u'-';
        const int pad = width - nInt;
        int untilGroup = width % 3 == 0 ? 3 : width % 3;
        for (int j = 0; j < width; ++j) {
            if (untilGroup == 0) {
                if (s.grouping) {
                    for (char16_t g : m_group)
                        buf[k++] = g;
                }
                untilGroup = 3;
            }
            buf[k++] = j < pad ? u'0' : char16_t(intDigits[j - pad]);
            --untilGroup;
        }
        int shown = s.minDecimals;
        for (int i = s.decimals - 1; i >= shown; --i) {
            if (frac[i] != '0') {
                shown = i + 1;
                break;
            }
        }
        if (shown > 0) {
            buf[k++] = m_decimalPoint;
            for (int i = 0; i < shown && k < 256; ++i)
                buf[k++] = char16_t(frac[i]);
        }
        out.append(buf, std::size_t(k));
        return;
    }
    if (minus)
        out.push_back(u'-');
    const int pad = width - nInt;
    auto digitAt = [&](int j) -> char16_t { return j < pad ? u'0' : char16_t(intDigits[j - pad]); };
    auto emitDigit = [&](int j) {
        if (s.grouping && j > 0 && (width - j) % 3 == 0)
            out += m_group;
        out.push_back(digitAt(j));
    };
    int shown = s.minDecimals;
    for (int k = s.decimals - 1; k >= shown; --k) {
        if (frac[k] != '0') {
            shown = k + 1;
            break;
        }
    }
    const int p = s.intPlaceholders;
    int intIndex = 0;
    int fracIndex = 0;
    bool intDone = p > 0;
    for (char16_t t : s.tokens) {
        if (t == char16_t(Token::IntDigit)) {
            const int i = intIndex++;
            if (width >= p) {
                if (i == 0) {
                    for (int j = 0; j <= width - p; ++j)
                        emitDigit(j);
                } else {
                    emitDigit(width - p + i);
                }
            } else {
                const int j = i - (p - width);
                if (j >= 0)
                    emitDigit(j);
            }
        } else if (t == char16_t(Token::Point)) {
            if (!intDone) {
                for (int j = 0; j < width; ++j)
                    emitDigit(j);
                intDone = true;
            }
            if (shown > 0)
                out.push_back(m_decimalPoint);
        } else if (t == char16_t(Token::FracDigit)) {
            const int k = fracIndex++;
            if (k < shown)
                out.push_back(char16_t(frac[k]));
        } else {
            out.push_back(t);
        }
    }
}

void NumberFormat::appendRounded(double a, bool negative, std::u16string &out) const {
    const bool hasNeg = m_sections.size() >= 2 && !m_sections[1].tokens.empty();
    const Section &sec = negative && hasNeg ? m_sections[1] : m_sections[0];
    char intDigits[64];
    char frac[48];
    int nInt = 0;
    const bool zero = roundDecimals(a, sec.decimals, intDigits, nInt, frac);
    if (zero) {
        const bool hasZero = m_sections.size() >= 3 && !m_sections[2].tokens.empty();
        const Section &z = hasZero ? m_sections[2] : m_sections[0];
        char zfrac[48];
        std::memset(zfrac, '0', sizeof zfrac);
        render(z, intDigits, 0, zfrac, false, out);
        return;
    }
    render(sec, intDigits, nInt, frac, negative && !hasNeg, out);
}

void NumberFormat::append(double value, std::u16string &out) const {
    if (m_sections.empty()) {
        appendGeneral(value, m_decimalPoint, out);
        return;
    }
    // Beyond 18 integer digits a pattern makes no sense; the general format keeps the value.
    if (!std::isfinite(value) || std::fabs(value) >= 1e18) {
        appendGeneral(value, m_decimalPoint, out);
        return;
    }
    appendRounded(std::fabs(value), value < 0, out);
}

void NumberFormat::appendInteger(qint64 value, std::u16string &out) const {
    if (m_sections.empty()) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        appendAscii(out, buf, int(r.ptr - buf));
        return;
    }
    const bool negative = value < 0;
    const bool hasNeg = m_sections.size() >= 2 && !m_sections[1].tokens.empty();
    if (value == 0) {
        const bool hasZero = m_sections.size() >= 3 && !m_sections[2].tokens.empty();
        char zfrac[48];
        std::memset(zfrac, '0', sizeof zfrac);
        render(hasZero ? m_sections[2] : m_sections[0], zfrac, 0, zfrac, false, out);
        return;
    }
    unsigned long long mag = negative ? 0ull - static_cast<unsigned long long>(value)
                                      : static_cast<unsigned long long>(value);
    char tmp[24];
    int k = 0;
    while (mag > 0) {
        tmp[k++] = char('0' + mag % 10);
        mag /= 10;
    }
    char digits[24];
    for (int i = 0; i < k; ++i)
        digits[i] = tmp[k - 1 - i];
    char zfrac[48];
    std::memset(zfrac, '0', sizeof zfrac);
    const Section &sec = negative && hasNeg ? m_sections[1] : m_sections[0];
    render(sec, digits, k, zfrac, negative && !hasNeg, out);
}

QString NumberFormat::format(double value) const {
    std::u16string out;
    append(value, out);
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

QString NumberFormat::formatInteger(qint64 value) const {
    std::u16string out;
    appendInteger(value, out);
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

QString formatFloat(QStringView pattern, double value, const QLocale &locale) {
    return NumberFormat(pattern, locale).format(value);
}

QString formatInteger(QStringView pattern, qint64 value, const QLocale &locale) {
    return NumberFormat(pattern, locale).formatInteger(value);
}

int generalChars(double value, char decimalPoint, char *out) {
    if (value == 0.0) {
        out[0] = '0';
        return 1;
    }
    const double a = std::fabs(value);
    // Fixed notation, as the C form of 15 digits has it for decimal exponents -4 to 14 of the
    // rounded value (just below 1e15 it rounds up and out of that range).
    const Digits dg = a >= 1e-4 && a < 1e15 ? digits15(a) : Digits{};
    if (dg.n > 0 && dg.exp <= 15) {
        int len = 0;
        if (value < 0)
            out[len++] = '-';
        if (dg.exp <= 0) {
            out[len++] = '0';
            out[len++] = decimalPoint;
            for (int i = dg.exp; i < 0; ++i)
                out[len++] = '0';
            std::memcpy(out + len, dg.d, std::size_t(dg.n));
            return len + dg.n;
        }
        for (int i = 0; i < dg.exp; ++i)
            out[len++] = i < dg.n ? dg.d[i] : '0';
        if (dg.n > dg.exp) {
            out[len++] = decimalPoint;
            std::memcpy(out + len, dg.d + dg.exp, std::size_t(dg.n - dg.exp));
            len += dg.n - dg.exp;
        }
        return len;
    }
    const QByteArray s = QByteArray::number(value, 'g', 15).left(31);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = s[i] == '.' ? decimalPoint : s[i];
    return int(s.size());
}

void appendGeneral(double value, char16_t decimalPoint, std::u16string &out) {
    char buf[40];
    // The point is put in afterwards: it may be outside ASCII.
    const int n = generalChars(value, '.', buf);
    for (int i = 0; i < n; ++i)
        out.push_back(buf[i] == '.' ? decimalPoint : char16_t(buf[i]));
}

QString generalText(double value, char16_t decimalPoint) {
    std::u16string out;
    appendGeneral(value, decimalPoint, out);
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

double roundTo15Digits(double value) {
    if (value == 0.0 || !std::isfinite(value))
        return value;
    unsigned long long r = 0;
    int k = 0;
    if (exactDigits15(std::fabs(value), r, k) && k >= -22 && k <= 22) {
        // Both exact (r < 10^15, 10^|k| a double): the result is rounded once.
        const double a = k >= 0 ? double(r) / kPow10[k] : double(r) * kPow10[-k];
        return value < 0 ? -a : a;
    }
    const Digits dg = digits15(std::fabs(value));
    char buf[40];
    int n = 0;
    if (value < 0)
        buf[n++] = '-';
    std::memcpy(buf + n, dg.d, std::size_t(dg.n));
    n += dg.n;
    buf[n++] = 'e';
    n += int(std::to_chars(buf + n, buf + sizeof buf, dg.exp - dg.n).ptr - (buf + n));
    double out = value;
    std::from_chars(buf, buf + n, out);
    return out;
}

// ----- date-time ----------------------------------------------------------------------------

QDateTime dateTimeFromDays(double days) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const qint64 ms = qint64(std::llround(days * 86400000.0));
    return epoch.addMSecs(ms);
}

double daysFromDateTime(const QDateTime &value) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return double(epoch.msecsTo(value)) / 86400000.0;
}

QString formatDateTime(QStringView pattern, const QDateTime &value, const QLocale &locale) {
    const QDate date = value.date();
    const QTime time = value.time();
    const bool twelveHour = pattern.contains(u"ampm", Qt::CaseInsensitive);
    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern[i + n].toLower() == c)
            ++n;
        return n;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    while (i < pattern.size()) {
        const QChar c = pattern[i].toLower();
        if (c == u'a' && pattern.mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0) {
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            i += 4;
            continue;
        }
        if (c == u'd' || c == u'm' || c == u'y' || c == u'h' || c == u'n' || c == u's') {
            const qsizetype n = run(c);
            i += n;
            if (c == u'd') {
                if (n == 1)
                    out += QString::number(date.day());
                else if (n == 2)
                    out += two(date.day());
                else if (n == 3)
                    out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
                else
                    out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            } else if (c == u'm' && afterHour && n <= 2) {
                out += n == 1 ? QString::number(time.minute()) : two(time.minute());
            } else if (c == u'm') {
                if (n == 1)
                    out += QString::number(date.month());
                else if (n == 2)
                    out += two(date.month());
                else if (n == 3)
                    out += locale.monthName(date.month(), QLocale::ShortFormat);
                else
                    out += locale.monthName(date.month(), QLocale::LongFormat);
            } else if (c == u'y') {
                out += n <= 2 ? two(date.year() % 100)
                              : QString::number(date.year()).rightJustified(4, u'0');
            } else if (c == u'h') {
                int h = time.hour();
                if (twelveHour) {
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                out += n == 1 ? QString::number(h) : two(h);
            } else if (c == u'n') {
                out += n == 1 ? QString::number(time.minute()) : two(time.minute());
            } else {
                out += n == 1 ? QString::number(time.second()) : two(time.second());
            }
            afterHour = c == u'h';
            continue;
        }
        out += pattern[i];
        ++i;
    }
    return out;
}

QString patternFromLocaleFormat(QStringView qtFormat) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < qtFormat.size(); ++i) {
        const QChar c = qtFormat[i];
        if (c == u'\'') {
            if (i + 1 < qtFormat.size() && qtFormat[i + 1] == u'\'') {
                out += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        if (c == u'M')
            out += u'm';
        else if (c == u'H')
            out += u'h';
        else if (c == u't')
            continue;
        else if (c == u'A' || c == u'a') {
            if (i + 1 < qtFormat.size() && (qtFormat[i + 1] == u'P' || qtFormat[i + 1] == u'p'))
                ++i;
            out += QStringLiteral("AMPM");
        } else
            out += c;
    }
    return out.trimmed();
}

} // namespace tq
