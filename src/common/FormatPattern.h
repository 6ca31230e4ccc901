// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <string>
#include <vector>

namespace tq {

// The number pattern language shared by the export writers and the grid:
//   "0" a digit always written, "#" a digit written only when significant,
//   "," anywhere in the integer part groups thousands with the locale separator,
//   "." the decimal point (locale separator); decimals are rounded half away from zero and
//   trailing "#" decimals that are zero are dropped; up to three sections "pos;neg;zero";
//   every other character is written as it stands. An empty pattern gives the general format.
// Values are first taken to 15 significant digits, so 2.675 with "0.00" gives 2.68.
//
// A pattern is compiled once and then formats many values without allocating: writers append
// into a reused UTF-16 buffer.
// The pattern a derived value is shown in when its channel names none: up to three decimals,
// in the grid, the chart's readout and the math channels' preview alike.
inline constexpr QStringView kDefaultDisplayPattern = u"0.###";

class NumberFormat {
public:
    NumberFormat() = default; // the general format, "." as decimal point
    NumberFormat(QStringView pattern, const QLocale &locale);

    bool isGeneral() const { return m_sections.empty(); }

    void append(double value, std::u16string &out) const;
    void appendInteger(qint64 value, std::u16string &out) const;
    QString format(double value) const;
    QString formatInteger(qint64 value) const;

private:
    enum class Token : char16_t { IntDigit = 0xF001, FracDigit, Point };
    struct Section {
        std::u16string tokens; // literal characters, or Token values for placeholders
        int intPlaceholders = 0;
        int minIntDigits = 0;
        int decimals = 0;
        int minDecimals = 0;
        bool grouping = false;
        bool simple = false; // only digit placeholders and the point: the fast layout applies
    };
    void render(const Section &s, const char *intDigits, int nInt, const char *frac, bool minus,
                std::u16string &out) const;
    void appendRounded(double absValue, bool negative, std::u16string &out) const;

    std::vector<Section> m_sections; // empty: general format
    char16_t m_decimalPoint = u'.';
    std::u16string m_group = u",";
};

// One-off helpers over NumberFormat, usable anywhere (the grid formats LogTime with
// "#####0.#": 12.34 -> "12.3", 3 -> "3").
QString formatFloat(QStringView pattern, double value, const QLocale &locale = QLocale());
QString formatInteger(QStringView pattern, qint64 value, const QLocale &locale = QLocale());

// The general format: up to 15 significant digits, the given decimal point, exponent form only
// for very small or very large values (as the log table's plain text).
void appendGeneral(double value, char16_t decimalPoint, std::u16string &out);
// The same into a char buffer of at least 32 bytes; returns the length.
int generalChars(double value, char decimalPoint, char *out);
QString generalText(double value, char16_t decimalPoint = u'.');

// The value at 15 significant digits, as read back from its general text.
double roundTo15Digits(double value);

// Date-time patterns, letters in either case: d dd (day), ddd dddd (day names), m mm (month,
// minutes right after an hour), mmm mmmm (month names), yy yyyy, h hh, n nn (minutes), s ss,
// AMPM (locale marker, 12-hour clock). Every other character is written as it stands.
QString formatDateTime(QStringView pattern, const QDateTime &value,
                       const QLocale &locale = QLocale());

// A locale's date or time pattern (Qt letters) in the letters above.
QString patternFromLocaleFormat(QStringView qtFormat);

// Date-time values of the table are days since 30 December 1899, the time as the fraction.
QDateTime dateTimeFromDays(double days);
double daysFromDateTime(const QDateTime &value);

// The first character of a locale separator string (the writers need single characters).
char16_t localeChar(const QString &s, char16_t fallback);

} // namespace tq
