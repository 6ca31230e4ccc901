// SPDX-License-Identifier: GPL-3.0-or-later
// Pattern formatter: any pattern and any value give a text, never a crash. The input is eight
// bytes of a double, eight of an integer, one choosing the locale, then the pattern (UTF-8).
#include "common/FormatPattern.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 17)
        return 0;
    double value = 0;
    qint64 integer = 0;
    std::memcpy(&value, data, 8);
    std::memcpy(&integer, data + 8, 8);
    static const QLocale locales[] = {
        QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::Arabic, QLocale::Egypt)};
    const QLocale &locale = locales[data[16] % std::size(locales)];
    const QString pattern =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 17), qsizetype(size - 17));

    (void)tq::formatFloat(pattern, value, locale);
    (void)tq::formatInteger(pattern, integer, locale);
    (void)tq::formatFloat(pattern, double(integer), locale);
    (void)tq::generalText(value, tq::localeChar(locale.decimalPoint(), u'.'));
    // A date-time field of a log file may hold any double.
    (void)tq::formatDateTime(pattern, tq::dateTimeFromDays(value), locale);
    (void)tq::patternFromLocaleFormat(pattern);
    return 0;
}
