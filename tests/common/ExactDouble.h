// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bit-exact comparison of doubles. QCOMPARE on doubles is fuzzy (it passes 3 * 0.2 against 0.6),
// so a test whose point is "the double nearest to the exact result" compares bit patterns.

#include <QString>
#include <QTest>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tq::test {

inline quint64 bitsOf(double d)
{
    return std::bit_cast<quint64>(d);
}

// Whether two doubles have the same bit pattern, for a condition that holds more than one
// comparison; a single one reads better as TQ_COMPARE_EXACT, which prints both values.
inline bool sameBits(double a, double b)
{
    return bitsOf(a) == bitsOf(b);
}

inline QString exactText(double d)
{
    return QString::number(d, 'g', 17) + QStringLiteral(" (0x") + QString::number(bitsOf(d), 16) +
           QLatin1Char(')');
}

// The double nearest to numerator / 10^scale, found by reading the exact decimal text with the
// correctly rounding strtod: a computation independent of the code under test.
inline double nearestDouble(long long numerator, int scale)
{
    const bool negative = numerator < 0;
    std::string digits = std::to_string(negative ? -numerator : numerator);
    if (scale > 0) {
        if (int(digits.size()) <= scale)
            digits.insert(0, std::size_t(scale + 1 - int(digits.size())), '0');
        digits.insert(digits.size() - std::size_t(scale), 1, '.');
    }
    if (negative)
        digits.insert(0, 1, '-');
    return std::strtod(digits.c_str(), nullptr);
}

} // namespace tq::test

// Fails the test unless both doubles have the same bit pattern.
#define TQ_COMPARE_EXACT(actual, expected)                                                         \
    do {                                                                                           \
        const double tqActual_ = (actual);                                                         \
        const double tqExpected_ = (expected);                                                     \
        if (tq::test::bitsOf(tqActual_) != tq::test::bitsOf(tqExpected_))                          \
            QFAIL(qPrintable(QStringLiteral(#actual " is ") + tq::test::exactText(tqActual_) +     \
                             QStringLiteral(", expected ") + tq::test::exactText(tqExpected_)));   \
    } while (false)
